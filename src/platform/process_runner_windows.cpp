#include "platform/process_runner.h"

// Windows headers in the order they need: winsock2.h, windows.h, then the rest.
// clang-format off
#include <windows.h>
// clang-format on

#include "platform/wide_text_windows.h"

namespace orvanta::platform {

namespace {

constexpr DWORD kReadSize = 4096;
constexpr DWORD kPollMs = 25;

// Closes a handle on every path.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  void Close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

// Appends whatever the pipe holds right now, never blocking.
void ReadAvailable(HANDLE pipe, std::string& into) {
  char buffer[kReadSize];
  for (;;) {
    DWORD pending = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &pending, nullptr) || pending == 0) return;
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, pending < kReadSize ? pending : kReadSize, &got, nullptr) ||
        got == 0)
      return;
    into.append(buffer, got);
  }
}

// CreateProcessW with the argument vector quoted by the Windows rules; the
// program is looked up the system's way (its folder, the system folders, then
// PATH, ".exe" added when the name has no extension).
bool Start(const std::string& program, const std::vector<std::string>& arguments, DWORD flags,
           STARTUPINFOW& startup, BOOL inherit, PROCESS_INFORMATION& process) {
  std::wstring command_line = WideFromUtf8(WindowsCommandLine(program, arguments));
  return CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, inherit,
                        flags | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                        &process) != 0;
}

}  // namespace

ChildRun RunChild(const std::string& program, const std::vector<std::string>& arguments,
                  int time_limit_ms) {
  ChildRun run;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle read_end;
  Handle write_end;
  if (!CreatePipe(read_end.out(), write_end.out(), &inheritable, 65536)) return run;
  // Only the child's end is inherited.
  SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
  Handle empty_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = empty_input.get();
  startup.hStdOutput = write_end.get();
  startup.hStdError = write_end.get();
  PROCESS_INFORMATION info{};
  if (!Start(program, arguments, CREATE_NO_WINDOW, startup, TRUE, info)) return run;
  Handle process(info.hProcess);
  Handle thread(info.hThread);
  run.started = true;
  write_end.Close();
  empty_input.Close();

  const ULONGLONG start = GetTickCount64();
  for (;;) {
    ReadAvailable(read_end.get(), run.output);
    if (WaitForSingleObject(process.get(), kPollMs) == WAIT_OBJECT_0) break;
    if (time_limit_ms > 0 && GetTickCount64() - start > static_cast<ULONGLONG>(time_limit_ms)) {
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), INFINITE);
      run.timed_out = true;
      break;
    }
  }
  ReadAvailable(read_end.get(), run.output);
  DWORD code = 0;
  if (run.timed_out)
    run.exit_code = 1;
  else if (GetExitCodeProcess(process.get(), &code))
    run.exit_code = static_cast<int>(code);
  return run;
}

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!Start(program, arguments, CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, startup, FALSE, info))
    return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

bool StartScriptDetached(const std::string& script_path) {
  return StartDetached("cmd.exe", {"/c", script_path});
}

}  // namespace orvanta::platform
