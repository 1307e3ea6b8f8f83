// The archive inside a sealed backup: every record file of the data folder
// packed into one JSON object, which EncryptBackup then seals. Which files go
// in, and how the database is copied consistently, is the backup run's
// business; restoring reads the same layout back.
//
// Stored format (members in this order; white space is free, readers parse
// JSON):
//   magic      text     "TAVUNI_BACKUP_ARCHIVE_V1"
//   appSlug    text     the application's slug
//   appName    text     the application's name
//   version    text     the application's version
//   createdAt  text     local time of packing, "yyyy-mm-dd hh:nn:ss"
//   machineId  text     the machine identifier
//   files      array    one object per packed file:
//     name        text     file name in the data folder, no folder part
//     kind        text     "sqlite" (a database) or "json"
//     size        integer  bytes of the content
//     sha256      text     SHA-256 of the content, 64 lower-case hex digits
//     dataBase64  text     the content in standard base64
//
// Archives are written and read as streams: a packed database is read from
// its snapshot file while the text is written, and an archive being opened
// has each file's content decoded straight into a staging file, so neither
// side holds a whole file in memory.
//
// A BackupArchive is filled and read by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "backup/sealed_backup.h"
#include "base/progress.h"

namespace orvanta::backup {

inline constexpr std::string_view kBackupArchiveMagic = "TAVUNI_BACKUP_ARCHIVE_V1";

enum class ArchivedFileKind { kSqlite, kJson };

// "sqlite" or "json", as the archive names the kinds.
std::string_view ArchivedFileKindName(ArchivedFileKind kind);

struct ArchiveIdentity {
  std::string app_slug;
  std::string app_name;
  std::string version;
  std::string created_at;  // "yyyy-mm-dd hh:nn:ss", local time
  std::string machine_id;
};

// Receives the archive text piece by piece; false stops the writing.
using ArchiveTextSink = std::function<bool(std::string_view)>;

class BackupArchive {
 public:
  explicit BackupArchive(ArchiveIdentity identity);

  // Packs one file's content (any bytes) under its name in the data folder.
  void AddFile(std::string_view name, ArchivedFileKind kind, std::string_view content);
  // Packs the file at `path`: its digest is taken now (reporting the bytes
  // read to `progress`) and its content read again while the text is
  // written, so it must not change in between. False, with `error` set,
  // when it cannot be read.
  bool AddFileFrom(std::string_view name, ArchivedFileKind kind, const std::string& path,
                   std::string& error, const ProgressReport& progress = {});
  std::size_t FileCount() const { return files_.size(); }

  // At least as many bytes as the text will have.
  std::uint64_t TextSizeBound() const;

  // The archive as UTF-8 JSON text, in pieces. Bytes of names that are not
  // UTF-8 are written as U+FFFD. False, with `error` set, when a packed file
  // can no longer be read or the sink refused a piece.
  bool WriteText(const ArchiveTextSink& sink, std::string& error) const;
  // The whole text at once, for small archives.
  std::string JsonText() const;

 private:
  struct PackedFile {
    std::string name;
    ArchivedFileKind kind;
    std::uint64_t size;
    std::string sha256_hex;
    std::string content;  // when packed from memory
    std::string path;     // when packed from a file
  };
  ArchiveIdentity identity_;
  std::vector<PackedFile> files_;
};

// One element of an opened archive's "files" that is an object. Texts are
// as stored ("" when the member is missing or not a text).
struct UnpackedFile {
  std::string name;
  std::string kind;
  std::string sha256;
  bool data_decoded = false;  // "dataBase64" was a text in canonical base64
  std::string data_sha256;    // lower-case hex digest of the decoded content
  std::string staged_path;    // the decoded content; "" without "dataBase64"
};

// What ReadBackupArchive found. The staged files are removed with it.
struct UnpackedArchive {
  UnpackedArchive() = default;
  UnpackedArchive(const UnpackedArchive&) = delete;
  UnpackedArchive& operator=(const UnpackedArchive&) = delete;
  ~UnpackedArchive();

  std::map<std::string, std::string> texts;  // top-level members that are texts
  bool has_files = false;                    // "files" is an array
  std::vector<UnpackedFile> files;
};

// Reads an archive text from `text`, decoding every file's content into a
// file of its own in `staging_folder`. False, with `error` set to a
// user-facing message, when the text is not one JSON object or a staging
// file cannot be written (then `staging_failed`, when given, is set). The
// archive's own rules (magic, digests) are the caller's to judge.
bool ReadBackupArchive(ByteSource& text, const std::string& staging_folder, UnpackedArchive& out,
                       std::string& error, bool* staging_failed = nullptr);

}  // namespace orvanta::backup
