#include "backup/backup_archive.h"

#include <nlohmann/json.hpp>

#include "base/byte_encoding.h"
#include "platform/crypto.h"

namespace orvanta::backup {

std::string_view ArchivedFileKindName(ArchivedFileKind kind) {
  switch (kind) {
    case ArchivedFileKind::kSqlite:
      return "sqlite";
    case ArchivedFileKind::kJson:
      return "json";
  }
  return "json";
}

BackupArchive::BackupArchive(ArchiveIdentity identity) : identity_(std::move(identity)) {}

void BackupArchive::AddFile(std::string_view name, ArchivedFileKind kind,
                            std::string_view content) {
  // Encoded at once: the archive then holds one copy of each file, as text.
  files_.push_back(PackedFile{std::string(name), kind, content.size(),
                              HexEncode(platform::Sha256(content)), Base64EncodeBytes(content)});
}

std::string BackupArchive::JsonText() const {
  nlohmann::ordered_json archive;
  archive["magic"] = kBackupArchiveMagic;
  archive["appSlug"] = identity_.app_slug;
  archive["appName"] = identity_.app_name;
  archive["version"] = identity_.version;
  archive["createdAt"] = identity_.created_at;
  archive["machineId"] = identity_.machine_id;
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const PackedFile& file : files_) {
    nlohmann::ordered_json entry;
    entry["name"] = file.name;
    entry["kind"] = ArchivedFileKindName(file.kind);
    entry["size"] = file.size;
    entry["sha256"] = file.sha256_hex;
    entry["dataBase64"] = file.data_base64;
    files.push_back(std::move(entry));
  }
  archive["files"] = std::move(files);
  return archive.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace orvanta::backup
