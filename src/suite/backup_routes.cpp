// Backups made on demand and on schedule: the status and configuration
// routes, the folder chooser, the run (pack, seal, write, prune, second
// folder, remote cloud, notices), the schedule tick and the download of an
// archive.
//
// The configuration is read and written under the suite lock only; a run
// holds the lock just to settle its inputs and to record its outcome, so the
// packing, sealing and writing never keep other requests waiting.
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/backup_archive.h"
#include "backup/backup_files.h"
#include "backup/sealed_backup_file.h"
#include "base/byte_encoding.h"
#include "base/clock.h"
#include "base/file_path.h"
#include "base/progress.h"
#include "base/text_file.h"
#include "base/text_util.h"
#include "platform/cloud_drives.h"
#include "platform/folder_chooser.h"
#include "suite/backup_cloud.h"
#include "suite/backup_config.h"
#include "suite/backups.h"
#include "suite/integration_settings.h"
#include "suite/suite_json.h"
#include "suite/suite_text.h"

namespace orvanta {

namespace {

namespace fs = std::filesystem;

// Title passed to the platform folder chooser in RouteBackupPickFolder; it is shown to the user
// and has no other use.
constexpr std::string_view kFolderChooserTitle =
    "Choose Backup Folder (Google Drive, OneDrive, Dropbox, USB or PC Folder)";
// PackingOf compares this name against the lowercased file name, so the notification list is never
// packed, whatever case it is stored in.
constexpr std::string_view kNotificationsFile = "tavuni_notifications.json";

// Every refusal in this file has the same body shape, {"ok":false,"error":...}, with the HTTP
// status given by the caller.
TSuiteAnswer Refusal(int status, const std::string& error) {
  return {status, DumpJson(SuiteJson{{"ok", false}, {"error", error}})};
}

// Whole seconds since the epoch. nextBackupEpoch is stored in this form and compared against it,
// while the timestamps shown to the user come from SystemLocalNow.
std::int64_t UnixNow() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// Only a real JSON true counts. A missing key, the string "true" or the number 1 all read as
// false.
bool InputFlag(const SuiteJson& inputs, const char* key) {
  const auto found = inputs.find(key);
  return found != inputs.end() && found->is_boolean() && found->get<bool>();
}

// Characters are counted after trimming, so a password made only of spaces counts as not
// configured. The threshold is the older, shorter minimum, so a password saved under that rule
// still counts.
bool PassphraseConfigured(const std::string& passphrase) {
  return CharacterCount(Trim(passphrase)) >= kShortestOldPassphrase;
}

// A password typed now that is not the saved one must meet the rule for new
// passwords; the saved one, however old, is not asked to.
bool TooShortForANewPassphrase(const std::string& given, const std::string& saved) {
  // An empty typed value never fails this check, because it means "keep the saved one". A typed
  // value equal to the trimmed saved one also passes, however short it is.
  const std::string typed = Trim(given);
  return !typed.empty() && typed != Trim(saved) && CharacterCount(typed) < kShortestNewPassphrase;
}
// RouteBackupConfig and RunBackup both return this text with status 422 when
// TooShortForANewPassphrase refuses a typed password.
constexpr const char* kNewPassphraseTooShort =
    "A new backup password needs at least 10 characters.";

// What goes into the archive from the data folder: the databases (as
// snapshots) and the JSON records, but never a database's side files, a
// ".bak" copy, the backup configuration (it holds the sealed passphrase of
// this machine) or the notification list.
enum class PackAs { kSkip, kDatabase, kJson };
// The decision is made on the lowercased name. For example, "Book.DB" packs as a database,
// "Notes.JSON" as a record, "book.db-wal" is skipped, and any other extension is left out.
PackAs PackingOf(const std::string& name) {
  const std::string lower = LowerAscii(name);
  for (const char* suffix : {"-wal", "-shm", "-journal", ".bak"})
    if (lower.ends_with(suffix)) return PackAs::kSkip;
  // The restore side also passes over the backup configuration, so it is neither packed nor
  // replaced.
  if (lower == kBackupConfigFile || lower == kNotificationsFile) return PackAs::kSkip;
  // These are the same extensions the restore uses to send a file through the page-by-page
  // database copy rather than a record-file replacement.
  if (lower.ends_with(".sqlite3") || lower.ends_with(".db")) return PackAs::kDatabase;
  if (lower.ends_with(".json")) return PackAs::kJson;
  return PackAs::kSkip;
}

// The snapshot files of one run, removed (with any side files SQLite left)
// when the run ends, whichever way it ends.
class SnapshotFiles {
 public:
  SnapshotFiles() = default;
  // Copying is deleted because two owners would each remove the same files in their destructors.
  SnapshotFiles(const SnapshotFiles&) = delete;
  SnapshotFiles& operator=(const SnapshotFiles&) = delete;
  // The destructor lets every early return in RunBackup leave no snapshot files behind.
  ~SnapshotFiles() { RemoveAll(); }

  // The path is recorded before anything is written to it, so a snapshot that fails halfway is
  // still removed. The path is derived by TemporaryBeside from a fixed name inside the given
  // folder.
  std::string NewPath(const std::string& folder) {
    paths_.push_back(Utf8FromPath(TemporaryBeside(PathFromUtf8(folder) / "snapshot.sqlite3")));
    return paths_.back();
  }
  // Each recorded path is removed together with its journal, WAL and shared-memory side files.
  // Errors are swallowed through the error_code. Clearing the list makes a later destructor call
  // do nothing for files that are already gone.
  void RemoveAll() {
    std::error_code ec;
    for (const std::string& path : paths_)
      for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        fs::remove(PathFromUtf8(path + suffix), ec);
    paths_.clear();
  }

 private:
  std::vector<std::string> paths_;
};

// Items are appended to the array passed in and the array is returned, so the second folder's
// entries follow the first folder's. Each entry carries a location label so the screen can tell
// the two apart.
SuiteJson ListBackups(std::string_view folder, std::string_view location, std::string_view slug,
                      SuiteJson items) {
  for (const backup::StoredBackup& stored : backup::ListBackupFiles(folder, slug)) {
    SuiteJson item = SuiteJson::object();
    item["fileName"] = stored.file_name;
    item["fullPath"] = stored.full_path;
    item["location"] = location;
    item["matchesApp"] = stored.matches_app;
    item["modifiedAt"] = stored.modified_at;
    item["sizeBytes"] = stored.size_bytes;
    items.push_back(std::move(item));
  }
  return items;
}

// Candidates whose folder is empty or is not an existing directory are dropped. Each surviving
// root yields one entry with a proposed backup path built beneath it.
SuiteJson DetectCloudFolders(const std::string& slug) {
  SuiteJson drives = SuiteJson::array();
  std::vector<std::string> taken;
  for (const platform::CloudDriveCandidate& candidate : platform::CloudDriveCandidates()) {
    std::string root = Trim(candidate.folder);
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
    std::error_code ec;
    if (root.empty() || !fs::is_directory(PathFromUtf8(root), ec)) continue;
    const std::string key = LowerAscii(root);
    // Duplicates are compared case-insensitively and the first candidate wins. For example,
    // "C:\\Sync" and "c:\\sync" give one entry.
    if (std::find(taken.begin(), taken.end(), key) != taken.end()) continue;
    taken.push_back(key);
    // Joined by hand: a drive root such as "P:" must not become a path
    // relative to that drive's current folder.
    const char separator = static_cast<char>(fs::path::preferred_separator);
    // The path is the root, a fixed folder name and the slug, joined with the platform's preferred
    // separator.
    drives.push_back(SuiteJson{{"name", candidate.name},
                               {"path", root + separator + "Tavuni Backups" + separator + slug},
                               {"root", root}});
  }
  return drives;
}

}  // namespace

// Each route captures this, so the TBackups object must outlive the returned table.
std::vector<TSuiteRoute> TBackups::Routes() {
  using R = TRouteRight;
  // The row helper turns a member-function pointer into a plain callable bound to this object.
  const auto row = [this](TSuiteAnswer (TBackups::*handler)(TSuiteRequest&)) {
    return [this, handler](TSuiteRequest& request) { return (this->*handler)(request); };
  };
  // Reading status needs only a signed-in user, downloading needs the export right, and listing
  // cloud copies needs read access. Changing settings, choosing a folder, running, restoring and
  // deleting need kOwnerHere. Only the file restore takes the upload body limit, because its
  // archive can arrive inside the body as base64.
  return {
      {"GET", "", "/api/tavuni/backup/status", false, row(&TBackups::RouteBackupStatus),
       R::kSignedIn},
      {"GET", "", "/api/tavuni/backup/download", false, row(&TBackups::RouteBackupDownload),
       R::kExport},
      {"POST", "", "/api/tavuni/backup/config", true, row(&TBackups::RouteBackupConfig),
       R::kOwnerHere, kSmallBodyLimit, false, "Backup settings changed"},
      {"POST", "", "/api/tavuni/backup/pick-folder", true, row(&TBackups::RouteBackupPickFolder),
       R::kOwnerHere},
      {"POST", "", "/api/tavuni/backup/run-now", true, row(&TBackups::RouteBackupRunNow),
       R::kOwnerHere, kSmallBodyLimit, false, "Backup made", "fileName", "message"},
      {"POST", "", "/api/tavuni/backup/restore", true, row(&TBackups::RouteBackupRestore),
       R::kOwnerHere, kUploadBodyLimit, true, "Backup restored", "backupCreatedAt", "message"},
      {"POST", "", "/api/tavuni/backup/cloud/status", true, row(&TBackups::RouteBackupCloudStatus),
       R::kRead},
      {"POST", "", "/api/tavuni/backup/cloud/restore", true,
       row(&TBackups::RouteBackupCloudRestore), R::kOwnerHere, kSmallBodyLimit, true,
       "Backup restored from the cloud", "backupCreatedAt", "message"},
      {"POST", "", "/api/tavuni/backup/cloud/delete", true, row(&TBackups::RouteBackupCloudDelete),
       R::kOwnerHere, kSmallBodyLimit, true, "Cloud backup deleted"},
  };
}

// The caller must already hold the suite lock, as the SuiteLock parameter shows. The passphrase
// itself is never put into the answer; only whether it is configured, a mask and the locked flag
// are.
SuiteJson TBackups::BackupStatusJson(const SuiteLock& held) const {
  const SuiteJson stored = LoadBackupConfig(suite_, held);
  std::string local_folder = Trim(BackupConfigText(stored, "localFolder"));
  // This is the same fallback that RunBackup and RouteBackupDownload use, so the status lists the
  // folder a run actually writes to.
  if (local_folder.empty()) local_folder = suite_.BackupsFolder();
  const std::string network_folder = Trim(BackupConfigText(stored, "networkFolder"));
  const std::string passphrase = BackupConfigText(stored, "passphrase");
  const bool enabled = BackupConfigFlag(stored, "enabled");
  const std::int64_t next_epoch = BackupConfigInteger(stored, "nextBackupEpoch");

  SuiteJson config = SuiteJson::object();
  config["enabled"] = enabled;
  config["interval"] = stored["interval"];
  config["localFolder"] = local_folder;
  config["networkFolder"] = network_folder;
  config["remoteCloudEnabled"] = stored["remoteCloudEnabled"];
  config["cloudEmail"] = Trim(BackupConfigText(stored, "cloudEmail"));
  config["lastCloudBackupAt"] = stored["lastCloudBackupAt"];
  config["passphraseConfigured"] = PassphraseConfigured(passphrase);
  // The mask is a fixed eight stars, so its length says nothing about the real password.
  config["passphraseMask"] = Trim(passphrase).empty() ? "" : "********";
  // Saved on another account or computer: the screen asks for it again.
  config["passphraseLocked"] = BackupPassphraseLocked(stored);
  config["keepCount"] = stored["keepCount"];
  for (const char* key :
       {"lastBackupAt", "lastBackupStatus", "lastBackupMessage", "lastBackupFile"})
    config[key] = stored[key];
  // nextBackupAt is filled in only while the schedule is on and an epoch has been stored;
  // otherwise it is an empty string.
  config["nextBackupAt"] =
      enabled && next_epoch > 0 ? FormatTimestamp(LocalTimeAt(next_epoch)) : std::string();
  config["notificationsEnabled"] =
      IntegrationFlag(LoadIntegrations(suite_, held), "notificationsEnabled");

  SuiteJson backups =
      ListBackups(local_folder, "On This Device", suite_.Slug(), SuiteJson::array());
  // The second folder is listed only when it is set and expands to a different path than the local
  // folder, so the same files never appear twice.
  if (!network_folder.empty() &&
      backup::ExpandedPath(network_folder) != backup::ExpandedPath(local_folder))
    backups = ListBackups(network_folder, "Your Drive / Shared Folder", suite_.Slug(),
                          std::move(backups));

  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["config"] = std::move(config);
  answer["backups"] = std::move(backups);
  answer["detectedDrives"] = DetectCloudFolders(suite_.Slug());
  return answer;
}

// The lock is held for the whole answer, including the folder listings and drive detection.
TSuiteAnswer TBackups::RouteBackupStatus(TSuiteRequest& /*request*/) {
  const SuiteLock held = suite_.Lock();
  return {200, DumpJson(BackupStatusJson(held))};
}

// The lock is held from loading the configuration to building the answer, so validation, storing
// and the returned status all see one consistent configuration.
TSuiteAnswer TBackups::RouteBackupConfig(TSuiteRequest& request) {
  const SuiteJson& body = request.body_object;
  const SuiteLock held = suite_.Lock();
  SuiteJson config = LoadBackupConfig(suite_, held);
  const std::string saved = BackupConfigText(config, "passphrase");
  // The passphrase is checked only when the body carries it as a string. Leaving it out, or
  // sending the saved value again, passes.
  if (const auto typed = body.find("passphrase");
      typed != body.end() && typed->is_string() &&
      TooShortForANewPassphrase(typed->get<std::string>(), saved))
    return Refusal(422, kNewPassphraseTooShort);
  // This is computed before ApplyBackupConfigRequest changes the configuration, so it describes
  // the state before this request.
  const bool first_passphrase = !PassphraseConfigured(saved) && !BackupPassphraseLocked(config);
  ApplyBackupConfigRequest(body, suite_.BackupsFolder(), config);
  // The first password set turns the schedule on unless the request says otherwise.
  if (first_passphrase && !body.contains("enabled") &&
      PassphraseConfigured(BackupConfigText(config, "passphrase")))
    config["enabled"] = true;
  const bool enabled = BackupConfigFlag(config, "enabled");
  // The refusal comes before StoreBackupConfig, so a request that turns the schedule on without a
  // password saves nothing at all.
  if (enabled && !PassphraseConfigured(BackupConfigText(config, "passphrase")))
    return Refusal(422,
                   "Set a backup password (at least 10 characters) before turning on automatic "
                   "backups.");
  // For example, if BackupIntervalSeconds returns 86400 and now is 1000000, the next run is due at
  // 1086400. Turning the schedule off stores 0.
  config["nextBackupEpoch"] =
      enabled ? UnixNow() + BackupIntervalSeconds(BackupConfigText(config, "interval")) : 0;
  StoreBackupConfig(suite_, held, config);
  // The notifications flag lives in the integration settings, not the backup configuration, and is
  // only touched when the request carries it.
  if (const auto flag = body.find("notificationsEnabled"); flag != body.end()) {
    SuiteJson integrations = LoadIntegrations(suite_, held);
    ApplyIntegrationsRequest(SuiteJson{{"notificationsEnabled", *flag}}, integrations);
    SaveIntegrations(suite_, held, integrations);
  }
  return {200, DumpJson(BackupStatusJson(held))};
}

// No lock is held while the chooser is open. An empty result is treated as a cancel and still
// answers with status 200.
TSuiteAnswer TBackups::RouteBackupPickFolder(TSuiteRequest& request) {
  const std::string chosen =
      platform::ChooseFolder(kFolderChooserTitle, TrimmedText(request.body_object, "initialPath"));
  if (chosen.empty()) return {200, "{\"ok\":false,\"cancelled\":true}"};
  return {200, DumpJson(SuiteJson{{"ok", true}, {"path", chosen}})};
}

// The false flag only changes the notice title and the progress wording; the run is otherwise the
// same as a scheduled one.
TSuiteAnswer TBackups::RouteBackupRunNow(TSuiteRequest& request) {
  return RunBackup(request.body_object, false);
}

// Inputs are settled under the lock. Packing, sealing, writing, copying to the second folder and
// uploading happen without the lock. The outcome is then stored under the lock again.
TSuiteAnswer TBackups::RunBackup(const SuiteJson& inputs, bool scheduled) {
  const std::string given_passphrase = TrimmedText(inputs, "passphrase");
  const std::string given_local = TrimmedText(inputs, "localFolder");
  const std::string given_network = TrimmedText(inputs, "networkFolder");
  const std::string given_email = LowerAscii(TrimmedText(inputs, "cloudEmail"));
  std::string passphrase;
  std::string local_folder;
  std::string network_folder;
  std::string cloud_email;
  bool upload_to_cloud = false;
  int keep = static_cast<int>(kDefaultBackupKeepCount);
  {
    const SuiteLock held = suite_.Lock();
    const SuiteJson config = LoadBackupConfig(suite_, held);
    // A typed value wins; otherwise the stored value is used, trimmed.
    const auto settle = [](const std::string& given, const std::string& stored) {
      return given.empty() ? Trim(stored) : given;
    };
    // This refusal happens before any progress job starts, so it reports no job.
    if (TooShortForANewPassphrase(given_passphrase, BackupConfigText(config, "passphrase")))
      return Refusal(422, kNewPassphraseTooShort);
    passphrase = settle(given_passphrase, BackupConfigText(config, "passphrase"));
    local_folder = settle(given_local, BackupConfigText(config, "localFolder"));
    if (local_folder.empty()) local_folder = suite_.BackupsFolder();
    network_folder = settle(given_network, BackupConfigText(config, "networkFolder"));
    cloud_email = LowerAscii(settle(given_email, BackupConfigText(config, "cloudEmail")));
    // The upload happens when either the request asks for it or the configuration has it on, so a
    // request cannot switch off a configured upload.
    upload_to_cloud =
        InputFlag(inputs, "uploadToCloud") || BackupConfigFlag(config, "remoteCloudEnabled");
    // The stored count is clamped, so a negative value becomes 0 and anything above 100000 becomes
    // 100000.
    keep = static_cast<int>(
        std::clamp<std::int64_t>(BackupConfigInteger(config, "keepCount"), 0, 100000));
  }
  // The job starts only after settling, so the password refusal just below is the first outcome it
  // reports.
  ProgressJob job = Progress().Start("backup", TrimmedText(inputs, "progressId"));
  if (CharacterCount(passphrase) < kShortestOldPassphrase) {
    job.Finish(false, "Enter a backup password of at least 10 characters.");
    return Refusal(422, "Enter a backup password of at least 10 characters.");
  }
  const ProgressReport report = job.Reporter();

  // Pack: each database through a consistent snapshot file, read again
  // while the sealed archive is written, so no file is held in memory.
  const LocalDateTime started = SystemLocalNow();
  // The archive header carries the slug, app name, version, start time and machine id; the restore
  // side compares the slug against its own.
  backup::BackupArchive archive({suite_.Slug(), suite_.AppName(), TSuiteContext::kVersion,
                                 FormatTimestamp(started), suite_.MachineId()});
  // The snapshot files live until the end of the function, so every return path removes them.
  SnapshotFiles snapshots;
  std::string left_out;
  std::error_code ec;
  // The error_code form of the iterator never throws. Iteration ends at the first error, and only
  // top-level files are considered.
  for (fs::directory_iterator it(PathFromUtf8(suite_.DataFolder()), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) continue;
    const std::string name = Utf8FromPath(it->path().filename());
    const PackAs packing = PackingOf(name);
    if (packing == PackAs::kSkip) continue;
    const std::string path = Utf8FromPath(it->path());
    std::string error;
    bool read = false;
    if (packing == PackAs::kDatabase) {
      // The snapshot path is registered before it is written, in the updates folder rather than
      // next to the live database.
      const std::string snapshot = snapshots.NewPath(suite_.UpdatesFolder());
      job.Phase("Copying the book");
      // The progress callback always returns true, so snapshotting is never cancelled from here.
      read = backup::SnapshotDatabaseTo(path, snapshot, error,
                                        [&report](std::uint64_t copied, std::uint64_t total) {
                                          report(copied, total);
                                          return true;
                                        });
      job.Phase("Checking the copy");
      // The short-circuit skips adding the file when the snapshot failed, and the name then lands
      // in left_out.
      read = read &&
             archive.AddFileFrom(name, backup::ArchivedFileKind::kSqlite, snapshot, error, report);
    } else {
      std::string content;
      read = backup::ReadFileBytes(path, content);
      // Record files are read whole into memory, unlike databases.
      if (read) archive.AddFile(name, backup::ArchivedFileKind::kJson, content);
    }
    // Names are joined with commas. For example, two failures give "a.json, b.db".
    if (!read) left_out += (left_out.empty() ? "" : ", ") + name;
  }

  // Seal and write.
  const std::string name = backup::BackupFileName(suite_.Slug(), started);
  const std::string local_path = backup::JoinPath(local_folder, name);
  std::string local_error;
  job.Phase("Sealing");
  // On a failed write, the error is stored as the last outcome, a notice is sent and the job
  // finishes with status 500. nextBackupEpoch is not moved here.
  if (!backup::WriteSealedBackupFile(archive, passphrase, local_path, local_error, report)) {
    {
      const SuiteLock held = suite_.Lock();
      SuiteJson config = LoadBackupConfig(suite_, held);
      config["lastBackupAt"] = FormatTimestamp(SystemLocalNow());
      config["lastBackupStatus"] = "error";
      config["lastBackupMessage"] = "Local folder write failed: " + local_error;
      StoreBackupConfig(suite_, held, config);
    }
    suite_.Notify(suite_.AppName() + " Backup Failed",
                  "Could not save backup to " + local_folder + ": " + local_error, false, "error");
    const std::string refusal =
        "Could not save backup to " + local_folder + " (" + local_error + ").";
    job.Finish(false, refusal);
    return Refusal(500, refusal);
  }
  // Snapshots are removed as soon as the sealed file exists, before the slower copy and upload
  // steps.
  snapshots.RemoveAll();
  // Pruning runs after the write, so the new file is among those kept.
  backup::PruneBackups(local_folder, suite_.Slug(), keep);

  std::string network_path;
  std::string network_error;
  bool network_saved = false;
  if (!network_folder.empty()) {
    job.Phase("Copying to your second folder");
    const std::string path = backup::JoinPath(network_folder, name);
    // The second folder gets a byte copy of the sealed local file, not a second sealing. It is
    // pruned only when the copy succeeded.
    network_saved = backup::CopyFileReplacing(local_path, path, network_error);
    if (network_saved) {
      network_path = path;
      backup::PruneBackups(network_folder, suite_.Slug(), keep);
    }
  }

  CloudUploadOutcome cloud;
  if (upload_to_cloud) {
    job.Phase("Sending to the remote cloud");
    // The service takes the archive in one request body.
    std::string sealed;
    // The whole sealed file is read into memory for the upload. A read failure becomes the cloud
    // error text.
    if (backup::ReadFileBytes(local_path, sealed))
      cloud = CloudUpload(suite_.Slug(), suite_.MachineId(), name, cloud_email, passphrase, sealed);
    else
      cloud.error = "Could not read " + local_path + " for the upload.";
  }

  std::string status = "ok";
  std::string message;
  // The message names every place the file reached. For example, a second-folder copy plus a cloud
  // upload gives the three-place wording, while a configured second folder that failed gives a
  // warning instead.
  if (network_folder.empty() || network_saved) {
    const char* saved_to = network_saved && cloud.saved
                               ? "Backup saved safely to Device, Your Drive & Remote Cloud ("
                           : cloud.saved   ? "Backup saved safely to Device & Remote Cloud ("
                           : network_saved ? "Backup saved safely to Device & Your Drive folder ("
                                           : "Backup saved safely on this device (";
    message = saved_to + name + ").";
  } else {
    status = "warning";
    message = "Saved on this device (" + name +
              "), but your Drive / shared folder was unreachable: " + network_error;
  }
  // A cloud failure downgrades the status only when it came with an error text.
  if (upload_to_cloud && !cloud.saved && !cloud.error.empty()) {
    status = "warning";
    message += " Remote Cloud note: " + cloud.error;
  }
  // A record file that could not be copied is not in the archive: the run
  // says so rather than calling the backup complete.
  if (!left_out.empty()) {
    status = "warning";
    message += " Not included (could not be read): " + left_out + ".";
  }

  {
    const SuiteLock held = suite_.Lock();
    SuiteJson config = LoadBackupConfig(suite_, held);
    // Typed values are saved only when they were given, so a run with a typed password stores that
    // password for later runs.
    if (!given_passphrase.empty()) config["passphrase"] = passphrase;
    if (!given_local.empty()) config["localFolder"] = local_folder;
    if (!given_network.empty()) config["networkFolder"] = network_folder;
    if (!given_email.empty()) config["cloudEmail"] = given_email;
    const std::string finished = FormatTimestamp(SystemLocalNow());
    if (cloud.saved) config["lastCloudBackupAt"] = finished;
    config["lastBackupAt"] = finished;
    config["lastBackupStatus"] = status;
    config["lastBackupMessage"] = message;
    config["lastBackupFile"] = local_path;
    // While the schedule is on, every successful run, including a manual one, pushes the next
    // scheduled run a full interval past its finish.
    if (BackupConfigFlag(config, "enabled"))
      config["nextBackupEpoch"] =
          UnixNow() + BackupIntervalSeconds(BackupConfigText(config, "interval"));
    StoreBackupConfig(suite_, held, config);
  }
  suite_.Notify(suite_.AppName() + (scheduled ? " Scheduled Backup Saved" : " Backup Saved"),
                message, false, "backup");
  job.Finish(true, message);

  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["fileName"] = name;
  answer["localPath"] = local_path;
  answer["networkPath"] = network_path;
  answer["networkSaved"] = network_saved;
  answer["cloudSaved"] = cloud.saved;
  answer["cloudError"] = cloud.error;
  answer["packedFiles"] = archive.FileCount();
  std::error_code size_ec;
  // The size is read back from disk; an error reports 0.
  const std::uintmax_t sealed_size = fs::file_size(PathFromUtf8(local_path), size_ec);
  answer["sizeBytes"] = size_ec ? 0 : sealed_size;
  answer["status"] = status;
  answer["message"] = message;
  // The archive is encoded into the answer only on request, because it can be large.
  if (InputFlag(inputs, "downloadBase64")) {
    // The browser asked for the archive in the answer itself.
    std::string sealed;
    if (backup::ReadFileBytes(local_path, sealed)) answer["dataBase64"] = Base64EncodeBytes(sealed);
  }
  return {200, DumpJson(answer)};
}

// The due check and the epoch move happen under the lock. The run and the audit note happen
// outside it.
void TBackups::RunScheduledBackupIfDue() {
  const std::int64_t now = UnixNow();
  bool due = false;
  bool locked = false;
  {
    const SuiteLock held = suite_.Lock();
    SuiteJson config = LoadBackupConfig(suite_, held);
    // A missing or zero epoch is treated as due immediately.
    const std::int64_t next = BackupConfigInteger(config, "nextBackupEpoch");
    // A password saved on another account or computer cannot run the
    // backup: say so once per interval instead of skipping it in silence.
    if (BackupConfigFlag(config, "enabled") && BackupPassphraseLocked(config) &&
        (next < 1 || next <= now)) {
      config["nextBackupEpoch"] = now + BackupIntervalSeconds(BackupConfigText(config, "interval"));
      StoreBackupConfig(suite_, held, config);
      locked = true;
    }
    if (BackupConfigFlag(config, "enabled") &&
        PassphraseConfigured(BackupConfigText(config, "passphrase")) && (next < 1 || next <= now)) {
      // Moved on before the run: a run that fails waits for the next
      // interval rather than retrying every tick.
      config["nextBackupEpoch"] = now + BackupIntervalSeconds(BackupConfigText(config, "interval"));
      StoreBackupConfig(suite_, held, config);
      due = true;
    }
  }
  // The notice is sent after the lock is released.
  if (locked)
    suite_.Notify(
        suite_.AppName() + " Scheduled Backup Skipped",
        "The scheduled backup could not run: its backup password was saved on another account "
        "or computer. Type the password again under Backups.",
        false, "backup");
  if (!due) return;
  // Empty inputs make every setting come from the stored configuration.
  const TSuiteAnswer done = RunBackup(SuiteJson::object(), true);
  // Only a successful run is audited; refusals and write failures leave no note.
  if (done.status != 200) return;
  std::function<void(const TAuditNote&)> record;
  {
    const SuiteLock held = suite_.Lock();
    // The audit callback is copied under the lock because AttachBook may replace book_access_ at
    // any time.
    record = book_access_.record_audit;
  }
  // The parse does not throw. A malformed body yields a discarded value that fails is_object, and
  // no note is made.
  const SuiteJson answer = SuiteJson::parse(done.body, nullptr, false);
  if (record && answer.is_object() && answer.value("ok", false))
    record(TAuditNote{"Scheduled backup", "Backup made", answer.value("fileName", ""),
                      answer.value("message", "")});
}

// Only the file-name part of the query value is used. For example, "x/y/b" plus the sealed
// extension keeps only the last part. Empty names, any ".." and other extensions are refused.
TSuiteAnswer TBackups::RouteBackupDownload(TSuiteRequest& request) {
  const std::string file = Trim(QueryValue(request.raw_query, "file"));
  const std::size_t slash = file.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  if (name.empty() || file.find("..") != std::string::npos ||
      !LowerAscii(name).ends_with(backup::kSealedBackupExtension))
    return Refusal(422, "Invalid backup filename.");
  std::string local_folder;
  std::string network_folder;
  {
    const SuiteLock held = suite_.Lock();
    const SuiteJson config = LoadBackupConfig(suite_, held);
    local_folder = Trim(BackupConfigText(config, "localFolder"));
    if (local_folder.empty()) local_folder = suite_.BackupsFolder();
    network_folder = Trim(BackupConfigText(config, "networkFolder"));
  }
  std::string path;
  // Asking for the network source reads from the second folder when one is set. Otherwise the
  // local folder is tried first, falling back to the second folder when the file is missing there.
  if (ContainsText(LowerAscii(QueryValue(request.raw_query, "source")), "network") &&
      !network_folder.empty()) {
    path = backup::JoinPath(network_folder, name);
  } else {
    path = backup::JoinPath(local_folder, name);
    std::error_code ec;
    if (!fs::exists(PathFromUtf8(path), ec) && !network_folder.empty())
      path = backup::JoinPath(network_folder, name);
  }
  std::string bytes;
  // The whole archive is read and sent back as base64; an unreadable file answers 404.
  if (!backup::ReadFileBytes(path, bytes))
    return Refusal(404, "Backup archive file not found on disk.");
  SuiteJson answer = SuiteJson::object();
  answer["ok"] = true;
  answer["fileName"] = name;
  answer["sizeBytes"] = bytes.size();
  answer["dataBase64"] = Base64EncodeBytes(bytes);
  return {200, DumpJson(answer)};
}

}  // namespace orvanta
