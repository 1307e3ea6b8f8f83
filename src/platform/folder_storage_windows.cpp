/*
 * Counts a folder as networked when its absolute path is a UNC path or its drive root is reported
 * as remote.
 */
#include "platform/folder_storage.h"

#include <windows.h>

#include <filesystem>

#include "platform/wide_text_windows.h"

namespace orvanta::platform {

bool IsNetworkFolder(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(WideFromUtf8(folder), ec);
  // A path that cannot be made absolute counts as local.
  if (ec) return false;
  const std::wstring text = path.wstring();
  // \\server\share, but not the \\?\ form of a local path.
  if (text.starts_with(L"\\\\") && !text.starts_with(L"\\\\?\\") && !text.starts_with(L"\\\\.\\"))
    return true;
  const std::wstring root = path.root_name().wstring() + L"\\";
  return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

}  // namespace orvanta::platform
