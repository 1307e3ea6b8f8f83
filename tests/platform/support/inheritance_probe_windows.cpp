/*
 * Windows helpers for tests about which handles a child process receives. InheritableFile creates
 * a file, writes the given content, and keeps the handle, marked inheritable, open until it is
 * destroyed. token() prints that handle's value as text that can be passed on a command line.
 * RunInheritingEverything starts a program with handle inheritance switched on and returns what it
 * wrote to standard output and error.
 */
#include "platform/support/inheritance_probe.h"

#include <windows.h>

#include <cstdio>

namespace orvanta::testing {

namespace {

std::wstring Wide(const std::string& text) {
  // Given length -1, the first call returns the size including the terminating null, or 0 on
  // failure. For "abc" it returns 4, and the resize below trims the string to 3.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  out.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
  return out;
}

}  // namespace

InheritableFile::InheritableFile(const std::filesystem::path& path, const std::string& content) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  if (!WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr)) {
    CloseHandle(file);
    return;
  }
  // handle_ is set only after the write succeeds. On either failure it keeps its earlier value,
  // and the destructor closes only a value other than -1.
  handle_ = reinterpret_cast<long long>(file);
}

InheritableFile::~InheritableFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::string InheritableFile::token() const {
  char text[32];
  // Prints the raw handle value in lowercase hex with no prefix, so 0x1a4 gives "1a4".
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(handle_));
  return text;
}

std::string RunInheritingEverything(const std::string& program,
                                    const std::vector<std::string>& arguments) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  if (!CreatePipe(&reader, &writer, &inheritable, 0)) return {};
  // Only the write end stays inheritable, so the child gets the pipe as stdout and stderr but not
  // its read end.
  SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  std::wstring command = L"\"" + Wide(program) + L"\"";
  for (const std::string& argument : arguments) command += L" \"" + Wide(argument) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writer;
  startup.hStdError = writer;
  PROCESS_INFORMATION info{};
  // TRUE hands every inheritable handle of this process to the child, including any open
  // InheritableFile. CREATE_NO_WINDOW keeps a console from appearing.
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info) != 0;
  // The parent's write end is closed before reading, so ReadFile stops returning data once the
  // child and anything that inherited the pipe have exited. Without this the loop would block.
  CloseHandle(writer);
  std::string output;
  if (started) {
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(reader, buffer, sizeof buffer, &got, nullptr) && got > 0)
      output.append(buffer, got);
    // Waits at most 10 seconds after the output ends. The wait's result is not checked.
    WaitForSingleObject(info.hProcess, 10000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
  CloseHandle(reader);
  return output;
}

}  // namespace orvanta::testing
