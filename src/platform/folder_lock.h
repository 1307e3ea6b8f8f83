// An exclusive hold on the application's data folder, so that one book is
// never opened by two programs at once. The system releases it when the
// process ends, however it ends. The lock file also carries a short note (the
// running program's address) for a second start to read.
#pragma once

#include <cstdint>
#include <string>

namespace orvanta::platform {

class FolderLock {
 public:
  // Tries to take the lock on `lock_file` (created when missing); held()
  // tells whether it was taken or another process holds it.
  explicit FolderLock(const std::string& lock_file);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool held() const { return held_; }
  // Replaces the note; only while held.
  void WriteNote(const std::string& text);
  // The note as the holder last wrote it; empty when none.
  static std::string ReadNote(const std::string& lock_file);

 private:
  std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
  bool held_ = false;
};

}  // namespace orvanta::platform
