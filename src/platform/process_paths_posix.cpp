/*
 * POSIX-side path functions: the executable through the /proc/self/exe link, chdir, and
 * gethostname; any failure gives empty text or false.
 */
#include "platform/process_paths.h"

#include <limits.h>
#include <unistd.h>

#include <filesystem>

namespace orvanta::platform {

std::string ExecutablePath() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string ExecutableFolder() {
  const std::string exe = ExecutablePath();
  if (exe.empty()) return {};
  return WithTrailingSlash(std::filesystem::path(exe).parent_path().string());
}

bool SetCurrentFolder(const std::string& folder) {
  return !folder.empty() && chdir(folder.c_str()) == 0;
}

std::string HostName() {
  char buf[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the zeroed buffer keeps a terminating zero even when the name is
  // cut short.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

}  // namespace orvanta::platform
