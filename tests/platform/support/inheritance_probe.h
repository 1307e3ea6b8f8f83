// What a child inherits, seen from the test: a file this process keeps open
// in a way children may inherit (an inheritable handle on Windows, a
// descriptor without close-on-exec elsewhere), named by a token a child can
// use, and a start that hands a child everything inheritable, as a plain
// CreateProcess or a shell does, to show that the token works at all.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvanta::testing {

class InheritableFile {
 public:
  // Creates `path` holding `content` and keeps it open, inheritable.
  InheritableFile(const std::filesystem::path& path, const std::string& content);
  ~InheritableFile();
  InheritableFile(const InheritableFile&) = delete;
  InheritableFile& operator=(const InheritableFile&) = delete;
  bool open() const { return handle_ != -1; }
  // The handle's value in hexadecimal (Windows), or the descriptor's number.
  std::string token() const;

 private:
  long long handle_ = -1;
};

// Runs `program` with `arguments`, letting it inherit every inheritable
// handle of this process, and answers what it wrote to standard output.
std::string RunInheritingEverything(const std::string& program,
                                    const std::vector<std::string>& arguments);

}  // namespace orvanta::testing
