#include "platform/process_paths.h"

// Windows headers in the order they need: winsock2.h, windows.h, then the rest.
// clang-format off
#include <windows.h>
// clang-format on

#include <filesystem>

#include "platform/wide_text_windows.h"

namespace orvanta::platform {

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // a long path: try again with more room
  }
  return Utf8FromWide(path);
}

std::string ExecutableFolder() {
  const std::string exe = ExecutablePath();
  if (exe.empty()) return {};
  const std::filesystem::path folder = std::filesystem::path(WideFromUtf8(exe)).parent_path();
  return WithTrailingSlash(Utf8FromWide(folder.native()));
}

bool SetCurrentFolder(const std::string& folder) {
  return !folder.empty() && SetCurrentDirectoryW(WideFromUtf8(folder).c_str()) != 0;
}

std::string HostName() {
  wchar_t name[256] = {};
  DWORD size = sizeof name / sizeof name[0];
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return {};
  return Utf8FromWide(std::wstring_view(name, size));
}

}  // namespace orvanta::platform
