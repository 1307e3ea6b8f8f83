// The backups feature: backups made on demand and on schedule, their status,
// configuration and download (backup_routes.cpp); restoring a backup and the
// remote cloud routes (backup_restore.cpp). It holds what the accounting
// side lends it (the book's file, its restore entry, the progress board).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/progress.h"
#include "suite/suite_context.h"

namespace orvanta {

class TBackups {
 public:
  explicit TBackups(TSuiteContext& suite) : suite_(suite) {}
  std::vector<TSuiteRoute> Routes();

  // Takes the book's file, its restore entry and the progress board of the
  // accounting side. Without it, databases restore as they are archived
  // and progress goes to a board of the feature's own.
  void AttachBook(const TSuiteBookAccess& access);
  // Where backups and restores report their progress.
  ProgressBoard& Progress() const { return *progress_.load(); }
  // The scheduler's tick step: moves the next time on and runs the backup
  // when one is due.
  void RunScheduledBackupIfDue();

  // `RestoreBackup`: `inputs` holds `passphrase` and either `dataBase64` or
  // `filePath`. Opens and verifies the whole archive, and readies its book,
  // before it changes anything; then restores the databases and, under the
  // lock, the record files, putting everything back on any failure. The
  // staff-access record is restored only when `staff_access_record` is set
  // (the caller may manage settings). `job` hears how far it has come.
  TSuiteAnswer RestoreBackup(const SuiteJson& inputs, bool staff_access_record, ProgressJob& job);

  // For tests: asked at each step of a restore ("database" between steps of
  // the page copy into the book, "record" after each record file is
  // replaced); false makes that step fail as a failing disk would.
  void TEST_SetRestoreFault(std::function<bool(std::string_view point)> fault);

 private:
  TSuiteAnswer RouteBackupStatus(TSuiteRequest& request);
  TSuiteAnswer RouteBackupDownload(TSuiteRequest& request);
  TSuiteAnswer RouteBackupConfig(TSuiteRequest& request);
  TSuiteAnswer RouteBackupPickFolder(TSuiteRequest& request);
  TSuiteAnswer RouteBackupRunNow(TSuiteRequest& request);
  TSuiteAnswer RouteBackupRestore(TSuiteRequest& request);
  TSuiteAnswer RouteBackupCloudStatus(TSuiteRequest& request);
  TSuiteAnswer RouteBackupCloudRestore(TSuiteRequest& request);
  TSuiteAnswer RouteBackupCloudDelete(TSuiteRequest& request);
  // `RunBackup`: `inputs` holds the run-now body's members (none for a
  // scheduled run). Takes the lock itself, only around the configuration.
  TSuiteAnswer RunBackup(const SuiteJson& inputs, bool scheduled);
  // The status answer, with the lock held.
  SuiteJson BackupStatusJson(const SuiteLock& held) const;
  // Fills an empty cloud e-mail (lower-cased) and an empty passphrase from
  // the configuration, under the lock. Both arrive trimmed.
  void SettleCloudInputs(std::string& email, std::string& passphrase);

  TSuiteContext& suite_;
  // The board of the accounting side once attached, else own_progress_.
  ProgressBoard own_progress_;
  std::atomic<ProgressBoard*> progress_{&own_progress_};
  TSuiteBookAccess book_access_;                         // guarded by the suite lock
  std::function<bool(std::string_view)> restore_fault_;  // guarded by the suite lock
  // One restore at a time; held for a restore's whole pass, never inside
  // the suite lock.
  std::mutex restore_mutex_;
};

}  // namespace orvanta
