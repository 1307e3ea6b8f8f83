#include "platform/process_runner.h"

// Windows headers in the order they need: winsock2.h, windows.h, then the rest.
// clang-format off
#include <windows.h>
// clang-format on

#include <memory>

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
  explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (*this) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

// The one attribute a captured child is started with: the list of the
// handles it may inherit. Without it a child inherits every inheritable
// handle of this process, including those another thread opened for a
// child of its own at the same moment.
class InheritList {
 public:
  explicit InheritList(std::initializer_list<HANDLE> handles) : handles_(handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_ = std::make_unique<unsigned char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    initialised_ = true;
    ready_ = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
  }
  ~InheritList() {
    if (initialised_)
      DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get()));
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;
  bool ready() const { return ready_; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
  }

 private:
  std::vector<HANDLE> handles_;  // must outlive the list
  std::unique_ptr<unsigned char[]> storage_;
  bool initialised_ = false;
  bool ready_ = false;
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

// A job that ends every process in it when its last handle closes: the
// child and whatever it started go with it, at the time limit or when the
// run is over.
HANDLE KillOnCloseJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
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
  if (!empty_input) return run;
  const InheritList inherit({write_end.get(), empty_input.get()});
  if (!inherit.ready()) return run;

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = empty_input.get();
  startup.StartupInfo.hStdOutput = write_end.get();
  startup.StartupInfo.hStdError = write_end.get();
  startup.lpAttributeList = inherit.get();
  PROCESS_INFORMATION info{};
  // Suspended until it is in its job, so that nothing it starts escapes.
  if (!Start(program, arguments, CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT,
             startup.StartupInfo, TRUE, info))
    return run;
  Handle process(info.hProcess);
  Handle thread(info.hThread);
  // Without a job (a system that refuses one inside the job this program
  // runs in) the time limit still ends the child itself.
  Handle job(KillOnCloseJob());
  if (job && !AssignProcessToJobObject(job.get(), process.get())) job.Close();
  ResumeThread(thread.get());
  run.started = true;
  write_end.Close();
  empty_input.Close();

  const ULONGLONG start = GetTickCount64();
  for (;;) {
    ReadAvailable(read_end.get(), run.output);
    if (WaitForSingleObject(process.get(), kPollMs) == WAIT_OBJECT_0) break;
    if (time_limit_ms > 0 && GetTickCount64() - start > static_cast<ULONGLONG>(time_limit_ms)) {
      if (!job || !TerminateJobObject(job.get(), 1)) TerminateProcess(process.get(), 1);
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
  // Closing the job ends whatever the child left running.
  return run;
}

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const DWORD flags = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP;
  // The child outlives this program, also when this program runs in a job
  // that ends its processes with it (a launcher's); a job that allows no
  // breaking away keeps the child inside.
  if (!Start(program, arguments, flags | CREATE_BREAKAWAY_FROM_JOB, startup, FALSE, info) &&
      !Start(program, arguments, flags, startup, FALSE, info))
    return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

long CurrentProcessId() {
  return static_cast<long>(GetCurrentProcessId());
}

bool WaitForProcessEnd(long pid, std::chrono::milliseconds time_limit) {
  Handle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
  // No such process (any more): it has ended. Access refused: it runs.
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
  const auto ms = time_limit.count() < 0 ? 0 : time_limit.count();
  return WaitForSingleObject(process.get(), static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

}  // namespace orvanta::platform
