// An exclusive hold on the application's data folder, so that one book is
// never opened by two programs at once. The system releases it when the
// process ends, however it ends. The lock file also carries a short note (the
// running program's address) for a second start to read.
//
// Only a lock that another process holds means "already running"; any other
// failure (a folder the user may not write, Controlled Folder Access, a
// read-only disk, a folder in the lock file's place) is reported with the
// system's reason, so the program can say what went wrong.
#pragma once

#include <cstdint>
#include <string>

namespace orvanta::platform {

class FolderLock {
 public:
  enum class State { kHeld, kHeldElsewhere, kFailed };

  // Tries to take the lock on `lock_file` (created when missing).
  explicit FolderLock(const std::string& lock_file);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  State state() const { return state_; }
  bool held() const { return state_ == State::kHeld; }
  // Why the lock file could not be opened or locked (kFailed), in the
  // system's words; empty otherwise.
  const std::string& error() const { return error_; }
  // Replaces the note; only while held.
  void WriteNote(const std::string& text);
  // The note as the holder last wrote it; empty when none.
  static std::string ReadNote(const std::string& lock_file);

 private:
  std::intptr_t handle_ = -1;  // a descriptor on POSIX, a HANDLE on Windows
  State state_ = State::kFailed;
  std::string error_;
};

}  // namespace orvanta::platform
