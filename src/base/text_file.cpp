/*
 * Saves whole files by writing them to a hidden temporary file in the target's folder and then
 * renaming it over the target through a replacer held in an atomic function pointer. Both
 * WriteTextFile forms and WriteBinaryFile pass a writer callback to WriteThroughTemporary. That
 * function creates the parent folder, fills and closes the temporary, then calls ReplaceFileWith.
 * A failed write or rename removes the temporary.
 */
#include "base/text_file.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

#include "base/file_path.h"

namespace orvanta {

namespace fs = std::filesystem;

namespace {

// Failures name the target path, never the temporary name, followed by the system's reason.
std::string SaveFailure(const fs::path& path, const std::string& reason) {
  return "Could not save " + Utf8FromPath(path) + ": " + reason + ".";
}

FileResult CreateParentFolder(const fs::path& path) {
  const fs::path folder = path.parent_path();
  if (folder.empty()) return {};
  std::error_code ec;
  fs::create_directories(folder, ec);
  // create_directories reports success when the folder already exists, so is_directory confirms a
  // folder stands there; when a file blocks it without an error code, the fixed reason below is
  // used.
  if (!ec && fs::is_directory(folder, ec)) return {};
  const std::string reason = ec ? ec.message() : std::string("a file of that name is in the way");
  return FileResult::Failure("Could not create the folder " + Utf8FromPath(folder) + ": " + reason +
                             ".");
}

std::error_code StandardRename(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
}

std::atomic<FileReplacer> g_replacer{&StandardRename};

}  // namespace

void SetFileReplacer(FileReplacer replacer) {
  g_replacer.store(replacer != nullptr ? replacer : &StandardRename);
}

std::error_code ReplaceFileWith(const fs::path& from, const fs::path& to) {
  return g_replacer.load()(from, to);
}

fs::path TemporaryBeside(const fs::path& path) {
  static std::atomic<unsigned> counter{0};
  // One random salt per process plus a per-call counter. With salt 123, the third call for
  // out/x.csv gives out/.x.csv-123-3.tmp.
  static const unsigned process_salt = std::random_device{}();
  return path.parent_path() /
         PathFromUtf8("." + GenericUtf8FromPath(path.filename()) + "-" +
                      std::to_string(process_salt) + "-" + std::to_string(++counter) + ".tmp");
}

void FileResult::ThrowIfFailed() const {
  if (!ok) throw FileError(error);
}

std::string LastErrorText() {
  const int code = errno;
  return code != 0 ? std::generic_category().message(code) : std::string("unknown reason");
}

FileResult WriteTextFile(const fs::path& path, const std::vector<std::string>& lines,
                         LineEnding ending) {
  std::size_t next = 0;
  return WriteTextFile(
      path,
      [&lines, &next](std::string& line) {
        if (next == lines.size()) return false;
        line = lines[next++];
        return true;
      },
      ending);
}

namespace {

// Creates the parent folder, lets `write` fill a temporary file beside
// `path`, and renames it over `path` once everything reached the file.
FileResult WriteThroughTemporary(const fs::path& path,
                                 const std::function<void(std::ofstream&)>& write) {
  if (FileResult folder = CreateParentFolder(path); !folder) return folder;
  const fs::path temp = TemporaryBeside(path);
  std::string reason;
  {
    // Cleared so that a failure that sets no errno reads as "unknown reason" rather than an older
    // error.
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return FileResult::Failure(SaveFailure(path, LastErrorText()));
    write(out);
    // The data must have reached the file before the rename makes it the
    // target; a full disk shows up here at the latest.
    if (out) out.flush();
    if (out) out.close();
    // LastErrorText never returns an empty string, so a non-empty reason marks a failed write.
    if (!out) reason = LastErrorText();
  }
  // The rename runs only when writing, flushing and closing all succeeded; otherwise the target
  // stays untouched.
  if (reason.empty()) {
    const std::error_code replaced = ReplaceFileWith(temp, path);
    if (!replaced) return {};
    reason = replaced.message();
  }
  std::error_code ec;
  // A failed removal is ignored so that the original reason is the one reported.
  fs::remove(temp, ec);
  return FileResult::Failure(SaveFailure(path, reason));
}

}  // namespace

FileResult WriteTextFile(const fs::path& path, const std::function<bool(std::string&)>& next_line,
                         LineEnding ending) {
  const std::string_view eol = ending == LineEnding::kCrLf ? "\r\n" : "\n";
  return WriteThroughTemporary(path, [&](std::ofstream& out) {
    std::string line;
    while (next_line(line)) {
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
      out.write(eol.data(), static_cast<std::streamsize>(eol.size()));
      // Once the stream fails, no more lines are requested; the failure is caught after the writer
      // returns.
      if (!out) break;
    }
  });
}

FileResult WriteBinaryFile(const fs::path& path, std::string_view bytes) {
  return WriteThroughTemporary(path, [bytes](std::ofstream& out) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  });
}

}  // namespace orvanta
