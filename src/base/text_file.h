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
#include <system_error>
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

// How a finished file takes its target's place: renamed over it, so that
// readers see the old file or the new one. The standard library's rename
// until the program installs the system's durable replacement at start
// (platform/file_replace.h: flushed to the disk, written through, retried
// while another program holds the file). Every writer in this file, and any
// other that replaces a file whole, goes through ReplaceFileWith.
using FileReplacer = std::error_code (*)(const std::filesystem::path& from,
                                         const std::filesystem::path& to);
// Installs `replacer` (null: the standard library's rename again). Safe on
// any thread; writes already under way finish with the one they started with.
void SetFileReplacer(FileReplacer replacer);
// Renames `from` over `to` with the installed replacer; empty on success.
std::error_code ReplaceFileWith(const std::filesystem::path& from, const std::filesystem::path& to);

// The reason for the failure of the last library call that set errno, in
// words ("Permission denied"), or "unknown reason" when it set none.
std::string LastErrorText();

}  // namespace orvanta
