/*
 * Converts text between UTF-8 and UTF-16 for Windows calls, turns Windows error codes into
 * readable UTF-8, and starts Winsock once per process. Each conversion first asks the system how
 * long the result is, then converts into a buffer of exactly that size. WindowsErrorText builds on
 * Utf8FromWide, and WindowsError wraps it in an error category whose message() calls it.
 */
#include "platform/wide_text_windows.h"

// Windows headers in the order they need: winsock2.h, windows.h, then the rest.
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <climits>
#include <mutex>
#include <string>

namespace orvanta::platform {

std::wstring WideFromUtf8(std::string_view utf8) {
  // Empty input, input longer than an int can count, and a failed length query all give an empty
  // string.
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::string WindowsErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) text = Utf8FromWide(std::wstring_view(buffer, length));
  if (buffer != nullptr) LocalFree(buffer);
  // Strips the trailing line end, spaces and full stop of system messages; e.g. "Access is
  // denied.\r\n" becomes "Access is denied".
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}

namespace {

class WindowsErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override {
    return WindowsErrorText(static_cast<unsigned long>(code));
  }
};

}  // namespace

std::error_code WindowsError(unsigned long code) {
  static const WindowsErrorCategory category;
  return {static_cast<int>(code), category};
}

bool EnsureWinsock() {
  static std::once_flag once;
  static bool started = false;
  // call_once makes callers that arrive together wait for the one start-up, so each caller reads
  // the same result.
  std::call_once(once, [] {
    WSADATA data{};
    // Left started for the life of the process: the system releases it at exit.
    started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return started;
}

}  // namespace orvanta::platform
