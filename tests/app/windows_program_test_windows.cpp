// What the Windows program is beyond what every system's program does: a
// window program that still prints its address to the prompt it was started
// from, that closes its book when the session ends, that closes cleanly when
// the installer asks, and whose manifest lets it use long paths.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/support/child_program.h"
#include "support/test_support.h"

namespace orvanta::testing {
namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
  return out;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

BOOL WINAPI Swallow(DWORD) {
  return TRUE;
}

// The text on the console of process `pid`, read as a user sees it.
std::wstring ConsoleText(DWORD pid) {
  FreeConsole();
  if (!AttachConsole(pid)) return {};
  std::wstring text;
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info)) {
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    text.resize(cells);
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, text.data(), cells, COORD{0, 0}, &read);
    text.resize(read);
  }
  if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
  FreeConsole();
  return text;
}

// The program's hidden session window.
HWND SessionWindowOf(long pid) {
  struct Search {
    DWORD pid;
    HWND found;
  } search{static_cast<DWORD>(pid), nullptr};
  for (int i = 0; i < 300 && search.found == nullptr; ++i) {
    EnumWindows(
        [](HWND window, LPARAM out) -> BOOL {
          auto* s = reinterpret_cast<Search*>(out);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          wchar_t name[64] = {};
          GetClassNameW(window, name, 64);
          if (owner != s->pid || std::wstring(name) != L"OrvantaSessionWindow") return TRUE;
          s->found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return search.found;
}

std::string ListeningLine(int port) {
  return "[TavuniCode] Local engine listening at http://127.0.0.1:" + std::to_string(port) + "/";
}

// Started from a prompt without redirection, as a user types it: the window
// program joins the prompt's console, prints its address there, and stops
// on Ctrl+C typed into it.
TEST(WindowsProgram, PrintsItsAddressToTheConsoleItWasStartedFrom) {
  TempDir dir;
  const int port = FreePort(2);
  std::wstring command = L"\"" + Wide(CONSOLE_PARENT_PATH) + L"\" --console-only \"" +
                         Wide(ProgramPath()) + L"\" --headless --app-dir \"" + Wide(dir.str()) +
                         L"\" --port " + std::to_wstring(port);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION prompt{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                             nullptr, nullptr, &si, &prompt))
      << GetLastError();
  const std::wstring line = Wide(ListeningLine(port));
  std::wstring shown;
  for (int i = 0; i < 300 && shown.find(line) == std::wstring::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    shown = ConsoleText(prompt.dwProcessId);
  }
  EXPECT_NE(shown.find(line), std::wstring::npos) << "the address line is not on the console";

  static const bool swallowing = SetConsoleCtrlHandler(Swallow, TRUE) != 0;
  EXPECT_TRUE(swallowing);
  FreeConsole();
  ASSERT_TRUE(AttachConsole(prompt.dwProcessId)) << GetLastError();
  EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  FreeConsole();
  EXPECT_EQ(WaitForSingleObject(prompt.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(prompt.hProcess, &code);
  EXPECT_EQ(code, 0u) << "stopped in order by Ctrl+C";
  if (WaitForSingleObject(prompt.hProcess, 0) != WAIT_OBJECT_0)
    TerminateProcess(prompt.hProcess, 9);
  CloseHandle(prompt.hThread);
  CloseHandle(prompt.hProcess);
  EXPECT_TRUE(ReadAll(dir.path() / "data" / "orvanta.log").ends_with(" stop\n"));
}

// Log-off: Windows asks, then tells; by the time the program has answered
// the second message its book is closed (the write-ahead log folded in), as
// the process may be ended any moment after.
TEST(WindowsProgram, ClosesItsBookBeforeAnsweringTheSessionsEnd) {
  TempDir dir;
  const int port = FreePort(2);
  ChildProgram p({"--headless", "--app-dir", dir.str(), "--port", std::to_string(port)});
  ASSERT_TRUE(p.WaitForOutput(ListeningLine(port))) << p.output();
  const HWND window = SessionWindowOf(p.Pid());
  ASSERT_NE(window, nullptr);
  DWORD_PTR answer = 0;
  ASSERT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK,
                                  30000, &answer));
  EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
  ASSERT_TRUE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 30000,
                                  &answer));
  // Read at the moment of the answer, before the program has ended.
  const std::string log = ReadAll(dir.path() / "data" / "orvanta.log");
  const fs::path wal = dir.path() / "data" / "orvanta_books.sqlite3-wal";
  EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0);
  EXPECT_TRUE(log.ends_with(" stop: the session ended\n")) << log;
  EXPECT_EQ(p.Wait(), 0) << p.output();
}

// The installer's way to close a running program before it replaces its
// files: WM_CLOSE to the session window, an ordered stop.
TEST(WindowsProgram, ClosesInOrderWhenTheInstallerAsks) {
  TempDir dir;
  const int port = FreePort(2);
  ChildProgram p({"--headless", "--app-dir", dir.str(), "--port", std::to_string(port)});
  ASSERT_TRUE(p.WaitForOutput(ListeningLine(port))) << p.output();
  const HWND window = SessionWindowOf(p.Pid());
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.Wait(), 0) << p.output();
  EXPECT_TRUE(ReadAll(dir.path() / "data" / "orvanta.log").ends_with(" stop\n"));
}

// A window program (no console opens, nothing flashes), whose manifest
// declares long paths.
TEST(WindowsProgram, IsAWindowProgramThatKnowsLongPaths) {
  const std::string image = ReadAll(ProgramPath());
  ASSERT_GT(image.size(), 0x100u);
  IMAGE_DOS_HEADER dos{};
  std::memcpy(&dos, image.data(), sizeof dos);
  IMAGE_NT_HEADERS64 nt{};
  ASSERT_LT(static_cast<size_t>(dos.e_lfanew) + sizeof nt, image.size());
  std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
  EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);

  const HMODULE program = LoadLibraryExW(Wide(ProgramPath()).c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  const HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
  const std::string manifest(bytes, SizeofResource(program, found));
  FreeLibrary(program);
  EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                          "WindowsSettings\">true</longPathAware>"),
            std::string::npos)
      << manifest;
}

}  // namespace
}  // namespace orvanta::testing
