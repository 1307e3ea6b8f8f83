/*
 * Keeps a file open on a descriptor that a child process inherits, and runs a program through the
 * shell while collecting what it writes to standard output. The descriptor's number is the token,
 * so a child given it can reach the same open file. The descriptor closes with the object.
 */
#include "platform/support/inheritance_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace orvanta::testing {

InheritableFile::InheritableFile(const std::filesystem::path& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);  // no O_CLOEXEC
  // On failure handle_ stays -1, so open() reports false.
  if (fd < 0) return;
  if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    ::close(fd);
    return;
  }
  handle_ = fd;
}

InheritableFile::~InheritableFile() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
}

std::string InheritableFile::token() const {
  return std::to_string(handle_);
}

std::string RunInheritingEverything(const std::string& program,
                                    const std::vector<std::string>& arguments) {
  // The shell passes on every descriptor not marked close-on-exec.
  std::string command = "'" + program + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
  }
  return output;
}

}  // namespace orvanta::testing
