// Bringing a backup back: from an archive in a backup folder, from a file
// the browser uploads, or from the remote cloud; and the cloud routes that
// list and delete the copies kept there.
//
// A restore opens the sealed archive and checks every packed file against
// its digest before it changes anything. Only then, under the manager lock,
// are the databases restored table by table into the live files (the
// accounting store keeps its connection and reads the restored rows from
// its next request on) and the JSON record files replaced. This
// installation's own backup configuration is never replaced.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backup/backup_archive.h"
#include "backup/backup_files.h"
#include "backup/sealed_backup_file.h"
#include "base/byte_encoding.h"
#include "base/text_util.h"
#include "services/maker_service.h"
#include "suite/backup_cloud.h"
#include "suite/backup_config.h"
#include "suite/suite_json.h"
#include "suite/suite_text.h"
#include "suite/tavuni_manager.h"

namespace orvanta {

namespace {

constexpr std::size_t kShortestPassphrase = 4;

TSuiteAnswer Refusal(int status, const std::string& error) {
  return {status, DumpJson(SuiteJson{{"ok", false}, {"error", error}})};
}

// The file-name part of an archive element's name; "" for an element that
// is passed over (no name, or a parent-folder step anywhere in it).
std::string ElementName(const std::string& stored_name) {
  const std::string name = Trim(stored_name);
  if (name.empty() || name.find("..") != std::string::npos) return {};
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// An archived file that passed the verification pass.
struct VerifiedFile {
  std::string name;
  bool database = false;
  std::string staged_path;
};

// The service's own answer, passed on as it came.
TSuiteAnswer ServiceAnswer(const MakerServiceReply& reply) {
  return {reply.status, reply.body};
}

}  // namespace

TSuiteAnswer TTavuniManager::RouteBackupRestore(TSuiteRequest& request) {
  return RestoreBackup(request.body_object);
}

TSuiteAnswer TTavuniManager::RestoreBackup(const SuiteJson& inputs) {
  std::string passphrase = TrimmedText(inputs, "passphrase");
  if (CharacterCount(passphrase) < kShortestPassphrase) {
    const ManagerLock held = Lock();
    passphrase = Trim(BackupConfigText(LoadBackupConfig(*this, held), "passphrase"));
  }
  if (CharacterCount(passphrase) < kShortestPassphrase)
    return Refusal(422, "Enter your backup password to unlock and restore this backup.");

  // The sealed text comes from the browser's upload (already in memory) or
  // is read from its file in pieces.
  std::string uploaded_bytes;
  std::unique_ptr<backup::ByteSource> source;
  std::uint64_t size = 0;
  const std::string uploaded = TrimmedText(inputs, "dataBase64");
  if (!uploaded.empty()) {
    if (!Base64DecodeText(uploaded, uploaded_bytes))
      return Refusal(422, "Uploaded backup file could not be decoded.");
    source = std::make_unique<backup::TextSource>(uploaded_bytes);
    size = uploaded_bytes.size();
  } else {
    const std::string path = TrimmedText(inputs, "filePath");
    if (path.empty())
      return Refusal(422,
                     "Select a saved backup from the list or choose a backup file to restore.");
    auto file = std::make_unique<backup::FileSource>(path);
    if (!file->IsOpen())
      return Refusal(404, "Selected backup archive file could not be read from folder.");
    size = file->Size();
    source = std::move(file);
  }

  // Opening pass: the MAC is checked and every packed file decoded into the
  // staging folder and checked against its digest before anything changes.
  backup::UnpackedArchive archive;
  std::string error;
  switch (backup::UnpackSealedBackup(*source, size, passphrase, UpdatesFolder(), archive, error)) {
    case backup::UnpackOutcome::kUnpacked:
      break;
    case backup::UnpackOutcome::kSealRefused:
      return Refusal(403, error);
    case backup::UnpackOutcome::kArchiveUnreadable:
      return Refusal(422, error);
    case backup::UnpackOutcome::kStagingFailed:
      return Refusal(500, error);
  }
  const auto text = [&archive](const char* key) {
    const auto found = archive.texts.find(key);
    return found == archive.texts.end() ? std::string() : Trim(found->second);
  };
  const auto magic = archive.texts.find("magic");
  if (magic == archive.texts.end() || magic->second != backup::kBackupArchiveMagic)
    return Refusal(422, "Unsupported backup archive version.");
  const std::string archive_slug = LowerAscii(text("appSlug"));
  if (!archive_slug.empty() && archive_slug != slug_)
    return Refusal(422, "This backup belongs to '" + archive_slug +
                            "' and cannot be restored into '" + slug_ + "'.");
  if (!archive.has_files) return Refusal(422, "Backup archive contains no restorable files.");

  std::vector<VerifiedFile> verified;
  for (const backup::UnpackedFile& file : archive.files) {
    const std::string name = ElementName(file.name);
    if (name.empty()) continue;
    if (!file.data_decoded) return Refusal(422, "This backup file appears damaged (" + name + ").");
    const std::string digest = LowerAscii(Trim(file.sha256));
    if (!digest.empty() && digest != file.data_sha256)
      return Refusal(422, "Backup file appears damaged or incomplete (" + name + ").");
    const std::string lower = LowerAscii(name);
    verified.push_back(VerifiedFile{name,
                                    LowerAscii(Trim(file.kind)) == "sqlite" ||
                                        lower.ends_with(".sqlite3") || lower.ends_with(".db"),
                                    file.staged_path});
  }

  // Restore pass.
  int restored = 0;
  {
    const ManagerLock held = Lock();
    for (const VerifiedFile& file : verified) {
      const std::string lower = LowerAscii(file.name);
      if (lower == kBackupConfigFile) continue;
      const std::string target = DataFilePath(file.name);
      if (file.database) {
        if (!backup::RestoreDatabaseFrom(target, file.staged_path, error))
          return Refusal(500, "Could not restore your records (" + file.name + "): " + error);
        ++restored;
      } else if (lower.ends_with(".json")) {
        if (backup::CopyFileReplacing(file.staged_path, target, error)) ++restored;
      }
    }
  }

  const std::string created_at = text("createdAt");
  Notify(app_name_ + " Backup Restored",
         "Restored " + std::to_string(restored) + " record file(s) from backup taken " +
             (created_at.empty() ? std::string("earlier") : created_at) + ".",
         false, "restore");
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["restoredFiles"] = restored;
  answer["backupCreatedAt"] = created_at;
  answer["backupVersion"] = text("version");
  answer["message"] =
      "Backup (" + (created_at.empty() ? std::string("saved") : created_at) + ") restored safely!";
  return {200, DumpJson(answer)};
}

TSuiteAnswer TTavuniManager::RouteBackupCloudStatus(TSuiteRequest& request) {
  std::string email = LowerAscii(TrimmedText(request.body_object, "cloudEmail"));
  std::string passphrase = TrimmedText(request.body_object, "passphrase");
  SettleCloudInputs(email, passphrase);
  const MakerServiceReply reply = CloudBackupStatus(
      slug_, CloudVaultRequest(slug_, machine_id_, email, passphrase,
                               CharacterCount(passphrase) >= kShortestPassphrase));
  if (!reply.exchanged)
    return Refusal(503,
                   "Could not connect to Remote Cloud right now. Check your internet "
                   "connection.");
  return ServiceAnswer(reply);
}

TSuiteAnswer TTavuniManager::RouteBackupCloudRestore(TSuiteRequest& request) {
  const std::string backup_id = TrimmedText(request.body_object, "backupId");
  if (backup_id.empty()) return Refusal(422, "Select a Remote Cloud backup to restore.");
  std::string email = LowerAscii(TrimmedText(request.body_object, "cloudEmail"));
  std::string passphrase = TrimmedText(request.body_object, "passphrase");
  SettleCloudInputs(email, passphrase);
  if (CharacterCount(passphrase) < kShortestPassphrase)
    return Refusal(422,
                   "Enter your Backup Password (at least 4 characters) to unlock and restore "
                   "this cloud backup.");
  SuiteJson body = CloudVaultRequest(slug_, machine_id_, email, passphrase, true);
  body["as_json"] = true;
  const MakerServiceReply reply = CloudBackupDownload(slug_, backup_id, body);
  if (!reply.exchanged)
    return Refusal(503,
                   "Could not download backup from Remote Cloud. Check your internet connection.");
  if (reply.status < 200 || reply.status > 299) return ServiceAnswer(reply);
  if (!reply.object.is_object()) return Refusal(502, "Could not read Remote Cloud backup.");
  const std::string copy = TrimmedText(reply.object, "backup_base64");
  if (copy.empty()) return Refusal(404, "Remote Cloud backup copy was empty.");
  return RestoreBackup(SuiteJson{{"dataBase64", copy}, {"passphrase", passphrase}});
}

TSuiteAnswer TTavuniManager::RouteBackupCloudDelete(TSuiteRequest& request) {
  const std::string backup_id = TrimmedText(request.body_object, "backupId");
  if (backup_id.empty()) return Refusal(422, "Missing backup ID.");
  std::string email = LowerAscii(TrimmedText(request.body_object, "cloudEmail"));
  std::string passphrase = TrimmedText(request.body_object, "passphrase");
  SettleCloudInputs(email, passphrase);
  const MakerServiceReply reply =
      CloudBackupDelete(slug_, backup_id,
                        CloudVaultRequest(slug_, machine_id_, email, passphrase,
                                          CharacterCount(passphrase) >= kShortestPassphrase));
  if (!reply.exchanged) return Refusal(503, "Could not connect to Remote Cloud right now.");
  return ServiceAnswer(reply);
}

void TTavuniManager::SettleCloudInputs(std::string& email, std::string& passphrase) {
  if (!email.empty() && !passphrase.empty()) return;
  const ManagerLock held = Lock();
  const SuiteJson config = LoadBackupConfig(*this, held);
  if (email.empty()) email = LowerAscii(Trim(BackupConfigText(config, "cloudEmail")));
  if (passphrase.empty()) passphrase = Trim(BackupConfigText(config, "passphrase"));
}

}  // namespace orvanta
