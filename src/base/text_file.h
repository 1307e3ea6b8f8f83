// Writing whole text files so that a crash never leaves half of one: the
// lines go to a temporary file beside the target, which is flushed, closed
// and then renamed over the target. Readers see the old file or the new one,
// never a mixture. Missing parent folders are created.
//
// A failure is a value that says what failed and why, in words a bookkeeper
// can act on ("Could not save exports/x.csv: No space left on device.");
// callers whose own contract is exceptions throw FileError with that text.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// A file or folder that could not be read or written. The message names the
// file and the reason, and is fit to show to the user.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The outcome of a file operation: success, or the reason for the failure.
struct [[nodiscard]] FileResult {
  bool ok = true;
  std::string error;  // empty on success

  explicit operator bool() const { return ok; }
  static FileResult Failure(std::string message) { return {false, std::move(message)}; }
  // Throws FileError with the message when the operation failed.
  void ThrowIfFailed() const;
};

enum class LineEnding { kLf, kCrLf };

// Writes every line followed by `ending`, replacing the file at `path`.
// The bytes are written as given (callers pass UTF-8).
FileResult WriteTextFile(const std::filesystem::path& path, const std::vector<std::string>& lines,
                         LineEnding ending);

// The same for lines produced one at a time, so a large file never has to be
// held whole: `next_line` fills its argument and answers true while there is a
// line to write.
FileResult WriteTextFile(const std::filesystem::path& path,
                         const std::function<bool(std::string&)>& next_line, LineEnding ending);

// The bytes as given, replacing the file at `path` the same way.
FileResult WriteBinaryFile(const std::filesystem::path& path, std::string_view bytes);

// A name beside `path` that no other writer picks, for a file that is
// written whole and then renamed over the target: the rename that replaces
// the target only works within one folder (one file system).
std::filesystem::path TemporaryBeside(const std::filesystem::path& path);

// The reason for the failure of the last library call that set errno, in
// words ("Permission denied"), or "unknown reason" when it set none.
std::string LastErrorText();

}  // namespace orvanta
