#include "platform/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orvanta::platform {

namespace {

std::error_code LastError() {
  return {errno, std::generic_category()};
}

// fsync of a descriptor opened only for it; some file systems refuse fsync
// on a folder, which costs nothing but the durability they never had.
std::error_code Sync(const std::filesystem::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return LastError();
  std::error_code ec;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) ec = LastError();
  ::close(fd);
  return ec;
}

}  // namespace

std::error_code FlushFileToDisk(const std::filesystem::path& file) {
  return Sync(file, O_RDONLY);
}

std::error_code RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                           bool& held) {
  held = false;
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int code = errno;
    held = code == EBUSY || code == EINTR;
    return {code, std::generic_category()};
  }
  // The new name lives in the folder: flush it too, so the rename survives.
  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : ".";
  (void)Sync(folder, O_RDONLY | O_DIRECTORY);
  return {};
}

}  // namespace orvanta::platform
