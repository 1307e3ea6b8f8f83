/*
 * Packs data-folder files into one JSON archive text and reads such text back. AddFile keeps
 * content in memory, while AddFileFrom hashes a file now and keeps only its path. WriteText then
 * streams the head, one object per file with base64 content, and the closing brackets through a
 * sink, reading path-backed files a second time. On the reading side, a pull JsonReader over a
 * ByteSource walks the top-level object, and ReadFileElement decodes each "dataBase64" into a
 * StagedContent file while hashing it. UnpackedArchive's destructor deletes those staged files.
 */
#include "backup/backup_archive.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/byte_encoding.h"
#include "base/file_path.h"
#include "base/text_file.h"
#include "base/text_util.h"
#include "platform/crypto.h"

namespace orvanta::backup {

namespace fs = std::filesystem;

namespace {

// Serves three roles: the file read chunk, the JsonReader buffer size, and the text length at
// which WriteText hands a piece to the sink.
constexpr std::size_t kReadPiece = 256 * 1024;

// A text as a JSON string, quotes included.
std::string JsonString(std::string_view text) {
  // ensure_ascii is false, so UTF-8 passes through unchanged. With the replace handler, invalid
  // UTF-8 bytes become U+FFFD instead of throwing.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string_view ArchivedFileKindName(ArchivedFileKind kind) {
  switch (kind) {
    case ArchivedFileKind::kSqlite:
      return "sqlite";
    case ArchivedFileKind::kJson:
      return "json";
  }
  // Reached only for a value outside the two enumerators, for example one cast from an integer.
  return "json";
}

BackupArchive::BackupArchive(ArchiveIdentity identity) : identity_(std::move(identity)) {}

void BackupArchive::AddFile(std::string_view name, ArchivedFileKind kind,
                            std::string_view content) {
  // The content is copied and hashed at once. The empty path is what later tells WriteText to
  // encode from memory.
  files_.push_back(PackedFile{std::string(name),
                              kind,
                              content.size(),
                              HexEncode(platform::Sha256(content)),
                              std::string(content),
                              {}});
}

bool BackupArchive::AddFileFrom(std::string_view name, ArchivedFileKind kind,
                                const std::string& path, std::string& error,
                                const ProgressReport& progress) {
  std::error_code ec;
  // If the size cannot be taken, ec is set and the progress total then tracks the bytes read so
  // far.
  const std::uint64_t expected = std::filesystem::file_size(PathFromUtf8(path), ec);
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  platform::Sha256Hasher hasher;
  std::uint64_t size = 0;
  std::string buffer(kReadPiece, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    hasher.Update(std::string_view(buffer.data(), got));
    size += got;
    // The total is max(expected, size), so a file that grew past its earlier size never reports
    // more done than total.
    if (progress) progress(size, ec ? size : std::max(expected, size));
  }
  // eof separates a normal end from a read error. A file that failed to open never enters the loop
  // and has no eof, so it lands here.
  if (!in.eof()) {
    error = "Could not read " + path + ".";
    return false;
  }
  // The size recorded is the count actually read, which WriteText compares against when it reads
  // the file again.
  files_.push_back(PackedFile{std::string(name), kind, size, HexEncode(hasher.Finish()), {}, path});
  return true;
}

std::uint64_t BackupArchive::TextSizeBound() const {
  std::uint64_t bound = 1024;
  for (const std::string* text : {&identity_.app_slug, &identity_.app_name, &identity_.version,
                                  &identity_.created_at, &identity_.machine_id})
    bound += 6 * text->size();
  for (const PackedFile& file : files_)
    bound += 256 + 6 * file.name.size() + (file.size + 2) / 3 * 4;
  return bound;
}

bool BackupArchive::WriteText(const ArchiveTextSink& sink, std::string& error) const {
  // The head is not sent alone: it is prepended to the first file's text, or, with no files, to
  // the closing "]}".
  std::string head = "{\"magic\":" + JsonString(kBackupArchiveMagic) +
                     ",\"appSlug\":" + JsonString(identity_.app_slug) +
                     ",\"appName\":" + JsonString(identity_.app_name) +
                     ",\"version\":" + JsonString(identity_.version) +
                     ",\"createdAt\":" + JsonString(identity_.created_at) +
                     ",\"machineId\":" + JsonString(identity_.machine_id) + ",\"files\":[";
  const auto refused = [&error] {
    error = "The backup could not be written.";
    return false;
  };
  std::string text;
  std::string buffer;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const PackedFile& file = files_[i];
    text = std::move(head);
    // Cleared so that later files do not repeat it. With at least one file, the final std::move
    // then yields only "]}".
    head.clear();
    text += (i > 0 ? ",{\"name\":" : "{\"name\":") + JsonString(file.name) +
            ",\"kind\":" + JsonString(ArchivedFileKindName(file.kind)) +
            ",\"size\":" + std::to_string(file.size) + ",\"sha256\":\"" + file.sha256_hex +
            "\",\"dataBase64\":\"";
    Base64Encoder encoder;
    if (file.path.empty()) {
      encoder.Add(file.content, text);
    } else {
      std::ifstream in(PathFromUtf8(file.path), std::ios::binary);
      buffer.resize(kReadPiece);
      std::uint64_t read = 0;
      while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        read += got;
        encoder.Add(std::string_view(buffer.data(), got), text);
        // Flushing whenever a piece's worth has built up keeps memory near one piece plus one
        // encoded chunk.
        if (text.size() >= kReadPiece) {
          if (!sink(text)) return refused();
          text.clear();
        }
      }
      // A length change since AddFileFrom is caught here; the digest is not taken again.
      if (!in.eof() || read != file.size) {
        error = "Could not read " + file.path + " while packing it.";
        return false;
      }
    }
    // Writes the remaining one or two bytes with their padding.
    encoder.Finish(text);
    text += "\"}";
    if (!sink(text)) return refused();
  }
  text = std::move(head);
  text += "]}";
  if (!sink(text)) return refused();
  return true;
}

// The error is discarded. After a failure the text holds the pieces sent before it.
std::string BackupArchive::JsonText() const {
  std::string text;
  std::string error;
  WriteText(
      [&text](std::string_view piece) {
        text += piece;
        return true;
      },
      error);
  return text;
}

// ---- Reading -------------------------------------------------------------

UnpackedArchive::~UnpackedArchive() {
  // Removal errors are ignored.
  std::error_code ec;
  for (const UnpackedFile& file : files)
    if (!file.staged_path.empty()) fs::remove(PathFromUtf8(file.staged_path), ec);
}

namespace {

// Texts other than file contents are kept up to this length.
constexpr std::size_t kLongestKeptText = 64 * 1024;
// Bounds SkipValue's recursion, so deeply nested input is refused instead of growing the stack.
constexpr int kDeepestNesting = 64;

// A pull reader of JSON text that hands long strings over in pieces.
class JsonReader {
 public:
  // The source is borrowed and must outlive the reader.
  explicit JsonReader(ByteSource& source) : source_(source) {}

  // The next character after white space, not consumed; -1 at the end.
  int PeekToken() {
    for (;;) {
      if (at_ == buffer_.size() && !Fill()) return -1;
      const char c = buffer_[at_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return static_cast<unsigned char>(c);
      ++at_;
    }
  }
  bool Take(char expected) {
    if (PeekToken() != static_cast<unsigned char>(expected)) return false;
    ++at_;
    return true;
  }

  // A string (the opening quote next), its decoded UTF-8 given to `piece`
  // in pieces; `piece` may be empty to skip it.
  bool String(const std::function<void(std::string_view)>& piece) {
    // Finds the next quote, then any backslash before it. The plain run goes straight to `piece`,
    // and escapes are decoded one at a time. For ab\ncd" the pieces are "ab", a newline, then
    // "cd". An escaped quote works because the backslash ahead of it is found first.
    if (!Take('"')) return false;
    std::string escaped;
    for (;;) {
      if (at_ == buffer_.size() && !Fill()) return false;
      const char* begin = buffer_.data() + at_;
      const std::size_t available = buffer_.size() - at_;
      const void* quote = std::memchr(begin, '"', available);
      const std::size_t until =
          quote != nullptr ? static_cast<std::size_t>(static_cast<const char*>(quote) - begin)
                           : available;
      const void* backslash = std::memchr(begin, '\\', until);
      const std::size_t plain =
          backslash != nullptr
              ? static_cast<std::size_t>(static_cast<const char*>(backslash) - begin)
              : until;
      if (plain > 0 && piece) piece(std::string_view(begin, plain));
      at_ += plain;
      // Neither a quote nor a backslash is in the buffer: refill and scan on.
      if (plain == available) continue;
      if (buffer_[at_] == '"') {
        ++at_;
        return true;
      }
      ++at_;  // the backslash
      escaped.clear();
      if (!Escape(escaped)) return false;
      if (piece) piece(escaped);
    }
  }

  // A string kept whole (up to kLongestKeptText bytes).
  bool KeptString(std::string& text) {
    text.clear();
    return String([&text](std::string_view piece) {
      // Once `text` reaches the limit the count is zero, so the rest is read but dropped.
      text.append(piece.substr(0, kLongestKeptText - std::min(text.size(), kLongestKeptText)));
    });
  }

  // Any value, read and dropped.
  bool SkipValue(int depth = 0) {
    if (depth > kDeepestNesting) return false;
    const int c = PeekToken();
    if (c == '"') return String({});
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++at_;
      // An empty object or array.
      if (Take(close)) return true;
      do {
        // In an object, each value follows a key string and a colon.
        if (c == '{' && (!String({}) || !Take(':'))) return false;
        if (!SkipValue(depth + 1)) return false;
      } while (Take(','));
      return Take(close);
    }
    // A number or a literal.
    std::size_t length = 0;
    // Accepts any non-empty run of letters, digits, '-', '+' and '.', without checking that it
    // spells a JSON number or literal.
    for (int next = PeekRaw();
         next >= 0 && (std::isalnum(next) != 0 || next == '-' || next == '+' || next == '.');
         next = PeekRaw()) {
      ++at_;
      ++length;
    }
    return length > 0;
  }

 private:
  // Replaces the buffer, so only the current position is meaningful. Returns false when the source
  // yields nothing.
  bool Fill() {
    buffer_.resize(kReadPiece);
    const std::size_t got = source_.Read(buffer_.data(), buffer_.size());
    buffer_.resize(got);
    at_ = 0;
    return got > 0;
  }
  int PeekRaw() {
    if (at_ == buffer_.size() && !Fill()) return -1;
    return static_cast<unsigned char>(buffer_[at_]);
  }
  int TakeRaw() {
    const int c = PeekRaw();
    if (c >= 0) ++at_;
    return c;
  }
  // End of input reads as -1, matches no digit range, and so gives -1.
  int Hex4() {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = TakeRaw();
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  }
  // After a backslash: one escape, decoded.
  bool Escape(std::string& out) {
    const int c = TakeRaw();
    // Simple escapes map to one byte. The c >= 0 test refuses a backslash at the end of input.
    if (const int plain = JsonEscapedCharacter(static_cast<char>(c)); c >= 0 && plain >= 0) {
      out += static_cast<char>(plain);
      return true;
    }
    if (c != 'u') return false;
    int code = Hex4();
    if (code < 0) return false;
    if (code >= 0xD800 && code <= 0xDBFF && PeekRaw() == '\\') {
      ++at_;
      if (TakeRaw() != 'u') return false;
      const int low = Hex4();
      if (low < 0) return false;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(0x10000 + ((static_cast<std::uint32_t>(code) - 0xD800) << 10) +
                       (static_cast<std::uint32_t>(low) - 0xDC00),
                   out);
        return true;
      }
      // A high surrogate whose next escape is not a low one becomes U+FFFD, and the second code is
      // then written as its own character.
      AppendUtf8(0xFFFD, out);
      code = low;
    }
    AppendUtf8(static_cast<std::uint32_t>(code), out);
    return true;
  }

  ByteSource& source_;
  std::string buffer_;
  std::size_t at_ = 0;
};

// Decodes one "dataBase64" text into a new staging file.
class StagedContent {
 public:
  // The file is named next to staging_folder/restore by TemporaryBeside and truncated on opening.
  explicit StagedContent(const std::string& staging_folder)
      : path_(TemporaryBeside(PathFromUtf8(staging_folder) / "restore")),
        out_(path_, std::ios::binary | std::ios::trunc) {}
  // The decoder carries partial base64 groups between calls. The hash covers only the decoded
  // bytes written.
  void Add(std::string_view text) {
    decoded_.clear();
    decoder_.Add(text, decoded_);
    hasher_.Update(decoded_);
    out_.write(decoded_.data(), static_cast<std::streamsize>(decoded_.size()));
  }
  std::string Path() const { return Utf8FromPath(path_); }
  // failbit is sticky, so an earlier failed write also shows here, not only a failed close.
  bool Written() {
    out_.flush();
    out_.close();
    return !out_.fail();
  }
  // Tells whether the text ended as canonical base64.
  bool Decoded() const { return decoder_.Finish(); }
  std::string DigestHex() { return HexEncode(hasher_.Finish()); }

 private:
  fs::path path_;
  std::ofstream out_;
  Base64Decoder decoder_;
  platform::Sha256Hasher hasher_;
  std::string decoded_;
};

// Repeated members overwrite earlier ones. A non-text value for name, kind or sha256 clears it, as
// the header promises.
bool ReadFileElement(JsonReader& reader, const std::string& staging_folder, UnpackedFile& file,
                     std::string& error) {
  if (!reader.Take('{')) return false;
  if (reader.Take('}')) return true;
  std::string key;
  do {
    if (!reader.KeptString(key) || !reader.Take(':')) return false;
    if (reader.PeekToken() != '"') {
      if (!reader.SkipValue()) return false;
      if (key == "name") file.name.clear();
      if (key == "kind") file.kind.clear();
      if (key == "sha256") file.sha256.clear();
      continue;
    }
    if (key == "dataBase64") {
      std::error_code ec;
      // A repeated "dataBase64" replaces the file staged before it.
      if (!file.staged_path.empty()) fs::remove(PathFromUtf8(file.staged_path), ec);
      fs::create_directories(PathFromUtf8(staging_folder), ec);
      StagedContent staged(staging_folder);
      // Set before decoding, so the UnpackedArchive destructor removes the file even when the
      // string turns out malformed.
      file.staged_path = staged.Path();
      if (!reader.String([&staged](std::string_view piece) { staged.Add(piece); })) return false;
      if (!staged.Written()) {
        // The only failure here that sets `error`. That is how the caller tells a staging failure
        // apart from malformed text.
        error = "Could not unpack the backup into " + staging_folder + " (is the disk full?).";
        return false;
      }
      file.data_decoded = staged.Decoded();
      file.data_sha256 = staged.DigestHex();
    } else if (key == "name" || key == "kind" || key == "sha256") {
      if (!reader.KeptString(key == "name" ? file.name : key == "kind" ? file.kind : file.sha256))
        return false;
    } else if (!reader.SkipValue()) {
      return false;
    }
  } while (reader.Take(','));
  return reader.Take('}');
}

}  // namespace

bool ReadBackupArchive(ByteSource& text, const std::string& staging_folder, UnpackedArchive& out,
                       std::string& error, bool* staging_failed) {
  JsonReader reader(text);
  // Keeps a more specific message already set, such as the staging one.
  const auto invalid = [&error] {
    if (error.empty()) error = "This file is not a valid Tavuni backup copy.";
    return false;
  };
  if (!reader.Take('{')) return invalid();
  if (!reader.Take('}')) {
    std::string key;
    do {
      if (!reader.KeptString(key) || !reader.Take(':')) return invalid();
      const int next = reader.PeekToken();
      // Only an array counts as "files". A later non-array value resets has_files in the else
      // branch below.
      if (key == "files" && next == '[') {
        reader.Take('[');
        out.has_files = true;
        out.files.clear();
        if (!reader.Take(']')) {
          do {
            // Elements that are not objects are skipped and get no UnpackedFile.
            if (reader.PeekToken() != '{') {
              if (!reader.SkipValue()) return invalid();
              continue;
            }
            out.files.emplace_back();
            if (!ReadFileElement(reader, staging_folder, out.files.back(), error)) {
              if (staging_failed != nullptr) *staging_failed = !error.empty();
              return invalid();
            }
          } while (reader.Take(','));
          if (!reader.Take(']')) return invalid();
        }
      } else if (next == '"') {
        // A repeated key overwrites; a later non-text value erases it below.
        if (!reader.KeptString(out.texts[key])) return invalid();
      } else {
        if (key == "files") out.has_files = false;
        out.texts.erase(key);
        if (!reader.SkipValue()) return invalid();
      }
    } while (reader.Take(','));
    if (!reader.Take('}')) return invalid();
  }
  // Anything after the object is refused. Failed() catches a source read error that would
  // otherwise look like a normal end.
  if (reader.PeekToken() != -1 || text.Failed()) return invalid();
  return true;
}

}  // namespace orvanta::backup
