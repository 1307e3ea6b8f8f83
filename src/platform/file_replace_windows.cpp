#include "platform/file_replace.h"

#include <windows.h>

#include "platform/wide_text_windows.h"

namespace orvanta::platform {

std::error_code FlushFileToDisk(const std::filesystem::path& file) {
  // Any handle with write access flushes everything the system caches of
  // the file, whoever wrote it.
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A running program's file cannot be opened for writing; it was written
    // whole long before it ran, so there is nothing of it left to flush.
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED) return {};
    return WindowsError(code);
  }
  std::error_code ec;
  if (!FlushFileBuffers(handle)) ec = WindowsError(GetLastError());
  CloseHandle(handle);
  return ec;
}

std::error_code RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                           bool& held) {
  held = false;
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {};
  const DWORD code = GetLastError();
  // What a scanner, an indexer or a sync client holding either file causes;
  // "access denied" is also what a file opened without delete sharing gives.
  held = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_ACCESS_DENIED || code == ERROR_USER_MAPPED_FILE;
  return WindowsError(code);
}

}  // namespace orvanta::platform
