#include "platform/folder_lock.h"

// Windows headers in the order they need: winsock2.h, windows.h, then the rest.
// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <fstream>
#include <sstream>

#include "base/file_path.h"
#include "platform/wide_text_windows.h"

namespace orvanta::platform {

namespace {

// Windows locks are mandatory: a locked byte blocks other readers. The lock
// sits on one byte far beyond the note, so a second start can still read
// the note at the front of the file.
constexpr DWORD kLockOffsetHigh = 0x40;

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

FolderLock::FolderLock(const std::string& lock_file) {
  const HANDLE file = CreateFileW(WideFromUtf8(lock_file).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  handle_ = reinterpret_cast<std::intptr_t>(file);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = WindowsErrorText(GetLastError());
    return;
  }
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    state_ = State::kHeld;
    return;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION)
    state_ = State::kHeldElsewhere;
  else
    error_ = WindowsErrorText(code);
}

FolderLock::~FolderLock() {
  // Closing the handle releases the lock; so does the process ending.
  if (AsHandle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(AsHandle(handle_));
}

void FolderLock::WriteNote(const std::string& text) {
  if (!held()) return;
  const HANDLE file = AsHandle(handle_);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return;
  size_t written = 0;
  while (written < text.size()) {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(text.size() - written, 1u << 20));
    if (!WriteFile(file, text.data() + written, chunk, &n, nullptr) || n == 0) return;
    written += n;
  }
}

std::string FolderLock::ReadNote(const std::string& lock_file) {
  std::ifstream in(PathFromUtf8(lock_file), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orvanta::platform
