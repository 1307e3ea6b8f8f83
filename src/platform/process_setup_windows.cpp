#include <winsock2.h>
// winsock2.h before windows.h
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <windows.h>

#include <cstdio>

#include "platform/desktop_notice.h"
#include "platform/file_replace.h"
#include "platform/process_setup.h"
#include "platform/wide_text_windows.h"

namespace orvanta::platform {

namespace {

// The console's output code page before the program changed it; 0 without a console.
UINT g_console_page = 0;

// True when the C run time's stream `stream` leads nowhere: a window
// program started without standard handles.
bool Unconnected(FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return true;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return handle == INVALID_HANDLE_VALUE || handle == nullptr ||
         GetFileType(handle) == FILE_TYPE_UNKNOWN;
}

// Points a stream that leads nowhere at the console just attached; a stream
// the parent redirected (a pipe, a file) stays as it is.
void ConnectToConsole(FILE* stream, const char* device, const char* mode, DWORD std_handle) {
  if (!Unconnected(stream)) return;
  if (freopen(device, mode, stream) == nullptr) return;
  setvbuf(stream, nullptr, stream == stdin ? _IOFBF : _IONBF, 0);
  SetStdHandle(std_handle, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  // argv holds the command line in the legacy code page, which loses every
  // letter outside it; the wide command line keeps them.
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

ProcessSetup::ProcessSetup(bool attach_console) {
  EnsureWinsock();  // the one start-up every socket call shares
  UseDurableFileReplace();
  // The taskbar groups the program's windows under the Start-menu shortcut
  // that carries the same identity, which also lets its toasts show.
  SetCurrentProcessExplicitAppUserModelID(WideFromUtf8(kAppUserModelId).c_str());
  // A window program has no console. Started from a command prompt in
  // headless mode it joins the prompt's, for its address line and Ctrl+C;
  // standard handles the parent redirected are kept.
  if (attach_console && AttachConsole(ATTACH_PARENT_PROCESS)) {
    ConnectToConsole(stdout, "CONOUT$", "w", STD_OUTPUT_HANDLE);
    ConnectToConsole(stderr, "CONOUT$", "w", STD_ERROR_HANDLE);
    ConnectToConsole(stdin, "CONIN$", "r", STD_INPUT_HANDLE);
  }
  // Everything the program writes is UTF-8 (paths, the title's dash); the
  // console shows it so while the program runs, and gets its own page back.
  g_console_page = GetConsoleOutputCP();
  if (g_console_page != 0) SetConsoleOutputCP(CP_UTF8);
}

ProcessSetup::~ProcessSetup() {
  if (g_console_page != 0) SetConsoleOutputCP(g_console_page);
  WSACleanup();  // balances EnsureWinsock's start-up at the end of main
}

void ShowStartProblem(const std::string& title, const std::string& text) {
  MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(title).c_str(),
              MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST);
}

bool SetLibraryFolder(const std::string& folder) {
  return SetDllDirectoryW(WideFromUtf8(folder).c_str()) != 0;
}

}  // namespace orvanta::platform
