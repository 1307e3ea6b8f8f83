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
// A BackupArchive is filled and read by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

class BackupArchive {
 public:
  explicit BackupArchive(ArchiveIdentity identity);

  // Packs one file's content (any bytes) under its name in the data folder.
  void AddFile(std::string_view name, ArchivedFileKind kind, std::string_view content);
  std::size_t FileCount() const { return files_.size(); }

  // The archive as UTF-8 JSON text, ready for EncryptBackup. Bytes of names
  // that are not UTF-8 are written as U+FFFD.
  std::string JsonText() const;

 private:
  struct PackedFile {
    std::string name;
    ArchivedFileKind kind;
    std::size_t size;
    std::string sha256_hex;
    std::string data_base64;
  };
  ArchiveIdentity identity_;
  std::vector<PackedFile> files_;
};

}  // namespace orvanta::backup
