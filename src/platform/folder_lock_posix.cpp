/*
 * Takes the data folder's lock with an advisory flock on a descriptor kept open for the object's
 * whole life, so closing it, or the process ending, releases the lock. The note is rewritten
 * through that same descriptor, and a second start reads it with an ordinary file read, which
 * flock does not block.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orvanta::platform {

FolderLock::FolderLock(const std::string& lock_file) {
  const int fd = open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  handle_ = fd;
  if (fd < 0) {
    error_ = std::strerror(errno);
    return;
  }
  // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting for it.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    state_ = State::kHeld;
  } else if (errno == EWOULDBLOCK) {
    state_ = State::kHeldElsewhere;
  } else {
    error_ = std::strerror(errno);
  }
}

FolderLock::~FolderLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));  // releases the lock
}

void FolderLock::WriteNote(const std::string& text) {
  if (!held()) return;
  const int fd = static_cast<int>(handle_);
  // Truncating first keeps a shorter note from leaving the tail of a longer one behind.
  if (ftruncate(fd, 0) != 0) return;
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n =
        pwrite(fd, text.data() + written, text.size() - written, static_cast<off_t>(written));
    if (n <= 0) return;
    written += static_cast<size_t>(n);
  }
}

std::string FolderLock::ReadNote(const std::string& lock_file) {
  std::ifstream in(lock_file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orvanta::platform
