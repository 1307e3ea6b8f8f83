// Bringing a backup back: from an archive in a backup folder, from a file
// the browser uploads, or from the remote cloud; and the cloud routes that
// list and delete the copies kept there.
//
// A restore opens the sealed archive, checks every packed file against its
// digest and readies the archived book (its format brought to today's by
// the accounting side's restore entry) before it changes anything. Then, one
// restore at a time, each database is copied page by page into the live
// file after a dated safety copy of it (the accounting store keeps its
// connection and reads the restored book from its next request on), and
// after that, under the suite lock, the JSON record files are replaced;
// a failure anywhere puts back every file and the book as they were. This
// installation's own backup configuration is never replaced, and the
// staff-access record only by someone who may manage settings.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backup/backup_archive.h"
#include "backup/backup_files.h"
#include "backup/sealed_backup_file.h"
#include "base/byte_encoding.h"
#include "base/file_path.h"
#include "base/text_util.h"
#include "services/maker_service.h"
#include "suite/backup_cloud.h"
#include "suite/backup_config.h"
#include "suite/backups.h"
#include "suite/staff_access.h"
#include "suite/suite_json.h"
#include "suite/suite_text.h"

namespace orvanta {

namespace {

namespace fs = std::filesystem;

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
  std::string staged_path;
};

// The service's own answer, passed on as it came.
TSuiteAnswer ServiceAnswer(const MakerServiceReply& reply) {
  return {reply.status, reply.body};
}

}  // namespace

void TBackups::AttachBook(const TSuiteBookAccess& access) {
  const SuiteLock held = suite_.Lock();
  book_access_ = access;
  if (access.progress != nullptr) progress_.store(access.progress);
}

void TBackups::TEST_SetRestoreFault(std::function<bool(std::string_view point)> fault) {
  const SuiteLock held = suite_.Lock();
  restore_fault_ = std::move(fault);
}

TSuiteAnswer TBackups::RouteBackupRestore(TSuiteRequest& request) {
  ProgressJob job = Progress().Start("restore", TrimmedText(request.body_object, "progressId"));
  return RestoreBackup(request.body_object, request.grants.may_manage_settings, job);
}

TSuiteAnswer TBackups::RestoreBackup(const SuiteJson& inputs, bool staff_access_record,
                                     ProgressJob& job) {
  const auto refuse = [&job](int status, const std::string& error) {
    job.Finish(false, error);
    return Refusal(status, error);
  };
  job.Phase("Opening the backup");
  std::string passphrase = TrimmedText(inputs, "passphrase");
  if (CharacterCount(passphrase) < kShortestOldPassphrase) {
    const SuiteLock held = suite_.Lock();
    passphrase = Trim(BackupConfigText(LoadBackupConfig(suite_, held), "passphrase"));
  }
  if (CharacterCount(passphrase) < kShortestOldPassphrase)
    return refuse(422, "Enter your backup password to unlock and restore this backup.");

  // The sealed text comes from the browser's upload (already in memory) or
  // is read from its file in pieces.
  std::string uploaded_bytes;
  std::unique_ptr<backup::ByteSource> source;
  std::uint64_t size = 0;
  const std::string uploaded = TrimmedText(inputs, "dataBase64");
  if (!uploaded.empty()) {
    if (!Base64DecodeText(uploaded, uploaded_bytes))
      return refuse(422, "Uploaded backup file could not be decoded.");
    source = std::make_unique<backup::TextSource>(uploaded_bytes);
    size = uploaded_bytes.size();
  } else {
    const std::string path = TrimmedText(inputs, "filePath");
    if (path.empty())
      return refuse(422, "Select a saved backup from the list or choose a backup file to restore.");
    auto file = std::make_unique<backup::FileSource>(path);
    if (!file->IsOpen())
      return refuse(404, "Selected backup archive file could not be read from folder.");
    size = file->Size();
    source = std::move(file);
  }

  // Opening pass: the MAC is checked and every packed file decoded into the
  // staging folder and checked against its digest before anything changes.
  job.Phase("Opening the backup", size);
  backup::CountedSource counted(*source, size, job.Reporter());
  backup::UnpackedArchive archive;
  std::string error;
  switch (backup::UnpackSealedBackup(counted, size, passphrase, suite_.UpdatesFolder(), archive,
                                     error)) {
    case backup::UnpackOutcome::kUnpacked:
      break;
    case backup::UnpackOutcome::kSealRefused:
      return refuse(403, error);
    case backup::UnpackOutcome::kArchiveUnreadable:
      return refuse(422, error);
    case backup::UnpackOutcome::kStagingFailed:
      return refuse(500, error);
  }
  const auto text = [&archive](const char* key) {
    const auto found = archive.texts.find(key);
    return found == archive.texts.end() ? std::string() : Trim(found->second);
  };
  const auto magic = archive.texts.find("magic");
  if (magic == archive.texts.end() || magic->second != backup::kBackupArchiveMagic)
    return refuse(422, "Unsupported backup archive version.");
  const std::string archive_slug = LowerAscii(text("appSlug"));
  if (!archive_slug.empty() && archive_slug != suite_.Slug())
    return refuse(422, "This backup belongs to '" + archive_slug +
                           "' and cannot be restored into '" + suite_.Slug() + "'.");
  if (!archive.has_files) return refuse(422, "Backup archive contains no restorable files.");

  std::vector<VerifiedFile> databases;
  std::vector<VerifiedFile> records;
  for (const backup::UnpackedFile& file : archive.files) {
    const std::string name = ElementName(file.name);
    if (name.empty()) continue;
    if (!file.data_decoded) return refuse(422, "This backup file appears damaged (" + name + ").");
    const std::string digest = LowerAscii(Trim(file.sha256));
    if (!digest.empty() && digest != file.data_sha256)
      return refuse(422, "Backup file appears damaged or incomplete (" + name + ").");
    const std::string lower = LowerAscii(name);
    // This installation's backup configuration is never replaced, and the
    // staff-access record only by someone who may manage settings.
    if (lower == kBackupConfigFile || (lower == kStaffConfigFile && !staff_access_record)) continue;
    if (LowerAscii(Trim(file.kind)) == "sqlite" || lower.ends_with(".sqlite3") ||
        lower.ends_with(".db"))
      databases.push_back(VerifiedFile{name, file.staged_path});
    else if (lower.ends_with(".json"))
      records.push_back(VerifiedFile{name, file.staged_path});
  }

  const std::lock_guard<std::mutex> one_at_a_time(restore_mutex_);
  TSuiteBookAccess access;
  std::function<bool(std::string_view)> fault;
  {
    const SuiteLock held = suite_.Lock();
    access = book_access_;
    fault = restore_fault_;
  }
  const auto failed = [](const std::string& name, const std::string& why) {
    return "Could not restore your records (" + name + "): " + why;
  };

  // Each book is readied in its staging file: checked, upgraded to this
  // program's format, given the open book's tables outside the format.
  job.Phase("Checking the book");
  for (const VerifiedFile& file : databases) {
    if (!backup::CheckDatabaseCopy(file.staged_path, error))
      return refuse(500, failed(file.name, error));
    const std::string target = suite_.DataFilePath(file.name);
    std::error_code ec;
    if (!access.prepare_restore ||
        !fs::equivalent(PathFromUtf8(target), PathFromUtf8(access.book_path), ec))
      continue;
    switch (access.prepare_restore(file.staged_path, target, error)) {
      case TStagedBookOutcome::kReady:
        break;
      case TStagedBookOutcome::kRefused:
        return refuse(422, failed(file.name, error));
      case TStagedBookOutcome::kFailed:
        return refuse(500, failed(file.name, error));
    }
  }

  // The databases, page by page, each after its safety copy; put back
  // together should anything later fail.
  struct RestoredDatabase {
    std::string target;
    std::string safety_copy;
  };
  std::vector<RestoredDatabase> restored_databases;
  // What could not be put back is said, and its safety copy kept: then it
  // is the only copy of the book as it was.
  const auto put_databases_back = [&restored_databases]() -> std::string {
    std::string not_back;
    for (auto it = restored_databases.rbegin(); it != restored_databases.rend(); ++it) {
      std::string why;
      if (backup::PutDatabaseBack(it->target, it->safety_copy, why)) {
        backup::DiscardSafetyCopy(it->safety_copy);
      } else {
        not_back += " The book could not be put back as it was (" + why +
                    "); it is kept as it was in " + it->safety_copy + ".";
      }
    }
    return not_back;
  };
  for (const VerifiedFile& file : databases) {
    RestoredDatabase restored{suite_.DataFilePath(file.name), ""};
    job.Phase("Keeping a safety copy of the book");
    bool copying = false;
    const auto safety_step = [report = job.Reporter()](std::uint64_t copied, std::uint64_t total) {
      report(copied, total);
      return true;
    };
    const auto restore_step = [&](std::uint64_t copied, std::uint64_t total) {
      if (!copying) job.Phase("Restoring the book", total);
      copying = true;
      job.Advance(copied);
      return !fault || copied >= total || fault("database");
    };
    if (!backup::RestoreDatabaseFrom(restored.target, file.staged_path, restored.safety_copy, error,
                                     safety_step, restore_step))
      return refuse(500, failed(file.name, error) + put_databases_back());
    restored_databases.push_back(std::move(restored));
  }

  // The record files, under the lock, once the databases are in.
  job.Phase("Restoring record files", records.size(), "file");
  backup::RecordFileReplacement replacement(suite_.UpdatesFolder());
  std::string failed_name;
  {
    const SuiteLock held = suite_.Lock();
    for (const VerifiedFile& file : records) {
      bool replaced = replacement.Replace(file.staged_path, suite_.DataFilePath(file.name), error);
      if (replaced && fault && !fault("record")) {
        replaced = false;
        error = "The file could not be written.";
      }
      if (!replaced) {
        failed_name = file.name;
        std::string why;
        if (!replacement.PutBack(why))
          error += " A record file could not be put back as it was (" + why + ").";
        break;
      }
      job.Advance(replacement.Count());
    }
  }
  if (!failed_name.empty()) return refuse(500, failed(failed_name, error) + put_databases_back());
  for (const RestoredDatabase& restored : restored_databases)
    backup::PruneSafetyCopies(restored.target, backup::kSafetyCopiesKept);
  const int restored = static_cast<int>(databases.size() + records.size());

  const std::string created_at = text("createdAt");
  suite_.Notify(suite_.AppName() + " Backup Restored",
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
  job.Finish(true, answer["message"].get<std::string>());
  return {200, DumpJson(answer)};
}

TSuiteAnswer TBackups::RouteBackupCloudStatus(TSuiteRequest& request) {
  std::string email = LowerAscii(TrimmedText(request.body_object, "cloudEmail"));
  std::string passphrase = TrimmedText(request.body_object, "passphrase");
  SettleCloudInputs(email, passphrase);
  const MakerServiceReply reply = CloudBackupStatus(
      suite_.Slug(), CloudVaultRequest(suite_.Slug(), suite_.MachineId(), email, passphrase,
                                       CharacterCount(passphrase) >= kShortestOldPassphrase));
  if (!reply.exchanged)
    return Refusal(503,
                   "Could not connect to Remote Cloud right now. Check your internet "
                   "connection.");
  return ServiceAnswer(reply);
}

TSuiteAnswer TBackups::RouteBackupCloudRestore(TSuiteRequest& request) {
  ProgressJob job = Progress().Start("restore", TrimmedText(request.body_object, "progressId"));
  const auto refuse = [&job](int status, const std::string& error) {
    job.Finish(false, error);
    return Refusal(status, error);
  };
  const auto passed_on = [&job](const MakerServiceReply& reply) {
    job.Finish(false, "");
    return ServiceAnswer(reply);
  };
  const std::string backup_id = TrimmedText(request.body_object, "backupId");
  if (backup_id.empty()) return refuse(422, "Select a Remote Cloud backup to restore.");
  std::string email = LowerAscii(TrimmedText(request.body_object, "cloudEmail"));
  std::string passphrase = TrimmedText(request.body_object, "passphrase");
  SettleCloudInputs(email, passphrase);
  if (CharacterCount(passphrase) < kShortestOldPassphrase)
    return refuse(422,
                  "Enter your Backup Password (at least 4 characters) to unlock and restore "
                  "this cloud backup.");
  SuiteJson body = CloudVaultRequest(suite_.Slug(), suite_.MachineId(), email, passphrase, true);
  body["as_json"] = true;
  job.Phase("Downloading from the remote cloud");
  const MakerServiceReply reply = CloudBackupDownload(suite_.Slug(), backup_id, body);
  if (!reply.exchanged)
    return refuse(503,
                  "Could not download backup from Remote Cloud. Check your internet connection.");
  if (reply.status < 200 || reply.status > 299) return passed_on(reply);
  if (!reply.object.is_object()) return refuse(502, "Could not read Remote Cloud backup.");
  const std::string copy = TrimmedText(reply.object, "backup_base64");
  if (copy.empty()) return refuse(404, "Remote Cloud backup copy was empty.");
  return RestoreBackup(SuiteJson{{"dataBase64", copy}, {"passphrase", passphrase}},
                       request.grants.may_manage_settings, job);
}

TSuiteAnswer TBackups::RouteBackupCloudDelete(TSuiteRequest& request) {
  const std::string backup_id = TrimmedText(request.body_object, "backupId");
  if (backup_id.empty()) return Refusal(422, "Missing backup ID.");
  std::string email = LowerAscii(TrimmedText(request.body_object, "cloudEmail"));
  std::string passphrase = TrimmedText(request.body_object, "passphrase");
  SettleCloudInputs(email, passphrase);
  const MakerServiceReply reply =
      CloudBackupDelete(suite_.Slug(), backup_id,
                        CloudVaultRequest(suite_.Slug(), suite_.MachineId(), email, passphrase,
                                          CharacterCount(passphrase) >= kShortestOldPassphrase));
  if (!reply.exchanged) return Refusal(503, "Could not connect to Remote Cloud right now.");
  return ServiceAnswer(reply);
}

void TBackups::SettleCloudInputs(std::string& email, std::string& passphrase) {
  if (!email.empty() && !passphrase.empty()) return;
  const SuiteLock held = suite_.Lock();
  const SuiteJson config = LoadBackupConfig(suite_, held);
  if (email.empty()) email = LowerAscii(Trim(BackupConfigText(config, "cloudEmail")));
  if (passphrase.empty()) passphrase = Trim(BackupConfigText(config, "passphrase"));
}

}  // namespace orvanta
