/*
 * Reads a variable with two GetEnvironmentVariableW calls, the first for its size and the second
 * for its value, then converts it to UTF-8.
 */
#include "platform/environment.h"

// clang-format off
#include <windows.h>
// clang-format on

#include "platform/wide_text_windows.h"

namespace orvanta::platform {

std::string EnvironmentValue(std::string_view name) {
  const std::wstring wide_name = WideFromUtf8(name);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD written = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  // The second call returns the length without the terminator, for example 8 for a size of 9.
  if (written == 0 || written >= size) return {};
  value.resize(written);
  return Utf8FromWide(value);
}

}  // namespace orvanta::platform
