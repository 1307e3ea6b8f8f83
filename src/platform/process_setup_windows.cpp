#include <winsock2.h>
// winsock2.h before windows.h
#include <shellapi.h>
#include <windows.h>

#include "platform/process_setup.h"
#include "platform/wide_text_windows.h"

namespace orvanta::platform {

namespace {

// The console's output code page before the program changed it; 0 without a console.
UINT g_console_page = 0;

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

ProcessSetup::ProcessSetup(bool keep_console) {
  EnsureWinsock();  // the one start-up every socket call shares
  // A console that holds this process alone was opened for it by a start
  // from the desktop or a shortcut; started from a command prompt, the
  // prompt shares it and it stays, for messages and Ctrl+C.
  DWORD processes[2] = {};
  if (!keep_console && GetConsoleProcessList(processes, 2) == 1) FreeConsole();
  // Everything the program writes is UTF-8 (paths, the title's dash); the
  // console shows it so while the program runs, and gets its own page back.
  g_console_page = GetConsoleOutputCP();
  if (g_console_page != 0) SetConsoleOutputCP(CP_UTF8);
}

ProcessSetup::~ProcessSetup() {
  if (g_console_page != 0) SetConsoleOutputCP(g_console_page);
  WSACleanup();  // balances EnsureWinsock's start-up at the end of main
}

bool SetLibraryFolder(const std::string& folder) {
  return SetDllDirectoryW(WideFromUtf8(folder).c_str()) != 0;
}

}  // namespace orvanta::platform
