#include "platform/open_url.h"

// Windows headers in the order they need: winsock2.h, windows.h, then the rest.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/wide_text_windows.h"

namespace orvanta::platform {

bool OpenUrl(const std::string& url) {
  // The shell's "open" verb hands the address to the default browser; no
  // command interpreter sees it.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", WideFromUtf8(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;  // ShellExecute's documented success threshold
}

}  // namespace orvanta::platform
