#include "app/support/child_program.h"

#include <gtest/gtest.h>
#include <windows.h>
// windows.h first
#include <tlhelp32.h>

#include <cstdlib>

namespace orvanta::testing {

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
  return out;
}

// One argument quoted by the rules CommandLineToArgvW reads back.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// The test program swallows the console control events it sends its
// children: it shares their console for the moment it sends one.
BOOL WINAPI SwallowControlEvent(DWORD) {
  return TRUE;
}

}  // namespace

std::string ProgramPath() {
  const char* build = std::getenv("ORVANTA_BUILD_DIR");
  return std::string(build != nullptr ? build : ".") + "/orvanta.exe";
}

std::string ConsoleControllerUnavailableReason() {
  return "Windows shows the controller window, not a console controller";
}

void SetEnvironment(const char* name, const char* value) {
  _putenv_s(name, value != nullptr ? value : "");
}

struct ChildProgram::Parts {
  PROCESS_INFORMATION process{};  // the console_parent fixture holding the program
  HANDLE output = nullptr;
  std::wstring program_name;  // the program's file name, to tell it from the console's host
};

// The program is a window program: started alone it would have no console
// and nothing could send it Ctrl+C. It is started by the console_parent
// fixture, which owns a console (hidden, one per program, so that a Ctrl+C
// reaches this program alone and, under Wine, at all) and hands it the pipe
// as its standard handles; the program joins that console as it joins a
// command prompt's.
ChildProgram::ChildProgram(const std::vector<std::string>& args,
                           const std::vector<std::string>& env_extra, bool terminal,
                           const std::string& program)
    : parts_(std::make_unique<Parts>()) {
  EXPECT_FALSE(terminal) << ConsoleControllerUnavailableReason();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE writer = nullptr;
  EXPECT_TRUE(CreatePipe(&parts_->output, &writer, &inherit, 0));
  SetHandleInformation(parts_->output, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);

  const std::wstring program_path = Wide(program.empty() ? ProgramPath() : program);
  parts_->program_name = program_path.substr(program_path.find_last_of(L"\\/") + 1);
  std::wstring command = Quoted(Wide(CONSOLE_PARENT_PATH)) + L" " + Quoted(program_path);
  for (const std::string& a : args) command += L" " + Quoted(Wide(a));

  std::wstring environment;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    // An extra variable replaces this process's of the same name.
    const auto replaced = [&env_extra](const wchar_t* entry) {
      for (const std::string& extra : env_extra) {
        const std::wstring name = Wide(extra.substr(0, extra.find('=') + 1));
        if (_wcsnicmp(entry, name.c_str(), name.size()) == 0) return true;
      }
      return _wcsnicmp(entry, L"TAVUNI_HEADLESS=", 16) == 0;
    };
    for (const wchar_t* e = block; *e != L'\0'; e += wcslen(e) + 1)
      if (!replaced(e)) environment.append(e).push_back(L'\0');
    FreeEnvironmentStringsW(block);
  }
  for (const std::string& e : env_extra) environment.append(Wide(e)).push_back(L'\0');
  environment.push_back(L'\0');

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  si.hStdInput = nul;
  si.hStdOutput = writer;
  si.hStdError = writer;
  EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                             CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                             nullptr, &si, &parts_->process))
      << GetLastError();
  CloseHandle(writer);
  CloseHandle(nul);
}

ChildProgram::~ChildProgram() {
  if (parts_->process.hProcess != nullptr) {
    if (WaitForSingleObject(parts_->process.hProcess, 0) == WAIT_TIMEOUT)
      TerminateProcess(parts_->process.hProcess, 9);
    WaitForSingleObject(parts_->process.hProcess, 5000);
    CloseHandle(parts_->process.hProcess);
    CloseHandle(parts_->process.hThread);
  }
  CloseHandle(parts_->output);
}

long ChildProgram::Pid() const {
  // The program is the console_parent fixture's child of its name (the
  // system may start a host for the fixture's console as its child too).
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  long found = -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && found < 0;
       more = Process32NextW(snapshot, &entry))
    if (entry.th32ParentProcessID == parts_->process.dwProcessId &&
        _wcsicmp(entry.szExeFile, parts_->program_name.c_str()) == 0)
      found = static_cast<long>(entry.th32ProcessID);
  CloseHandle(snapshot);
  return found;
}

void ChildProgram::Type(const std::string&) {
  ADD_FAILURE() << ConsoleControllerUnavailableReason();
}

bool ChildProgram::ReadSome(int timeout_ms) {
  // A pipe cannot be waited on: look at it every few milliseconds.
  for (int waited = 0;; waited += 10) {
    DWORD available = 0;
    if (!PeekNamedPipe(parts_->output, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available > 0) break;
    if (waited >= timeout_ms) return true;
    Sleep(10);
  }
  char buf[512];
  DWORD n = 0;
  if (!ReadFile(parts_->output, buf, sizeof buf, &n, nullptr) || n == 0) return false;
  // The C run time writes line ends as CR LF; the tests read lines as on
  // every system.
  for (DWORD i = 0; i < n; ++i)
    if (buf[i] != '\r') output_ += buf[i];
  return true;
}

int ChildProgram::Stop(bool) {
  // Ctrl+C on the program's own console (the fixture's): attach to it for
  // the moment of sending, swallowing the event here.
  static const bool swallowing = SetConsoleCtrlHandler(SwallowControlEvent, TRUE) != 0;
  EXPECT_TRUE(swallowing);
  FreeConsole();
  EXPECT_TRUE(AttachConsole(parts_->process.dwProcessId)) << GetLastError();
  EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  FreeConsole();
  return Wait();
}

int ChildProgram::Wait(int timeout_ms) {
  if (WaitForSingleObject(parts_->process.hProcess, static_cast<DWORD>(timeout_ms)) !=
      WAIT_OBJECT_0)
    return -1;
  DWORD code = 0;
  GetExitCodeProcess(parts_->process.hProcess, &code);
  return static_cast<int>(code);
}

}  // namespace orvanta::testing
