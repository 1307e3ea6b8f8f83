// TTavuniManager: the suite services beside the accounting API. It owns the
// product's identity (slug, name, version, machine identifier, LAN address),
// the manager lock, the suite's data files in data/, the scheduler thread
// and the one-shot background threads, and answers every request offered at
// the suite seam (suite_hook.h): the fixed files, the staff gate and the
// /api/tavuni/ routes.
//
// Locking: `lock_` (the manager lock) guards the mutable fields, the staff
// session table and every data file (read, change, write). It is never held
// together with the API lock, and never across a network call.
//
// Threads: the scheduler wakes every `wake` interval to notice termination,
// runs BackupTick every `tick` and RunBackgroundCycle after every
// `cycle_ticks`-th tick. Each StartBackgroundThread() runs one cycle after
// `first_cycle_delay`. The destructor stops the scheduler and awaits every
// background thread, so no cycle outlives the manager.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/progress.h"
#include "suite/staff_sessions.h"
#include "suite/support.h"
#include "suite/business_profile.h"
#include "suite/customer_book.h"
#include "suite/hardware.h"
#include "suite/integration_settings.h"
#include "suite/payments.h"
#include "suite/suite_context.h"
#include "suite/suite_hook.h"

namespace orvanta {

// What replaying a list of team-sync actions did: how many the local API
// took, and those it did not, each with its reason, kept to be sent again.
struct TSyncOutcome {
  int applied = 0;
  SuiteJson refused = SuiteJson::array();  // {"index","method","path","reason"}
  SuiteJson kept = SuiteJson::array();     // the refused actions themselves, with "refusal"
};

class TTavuniManager : public TSuiteRequestHandler {
 public:
  static constexpr const char* kVersion = TSuiteContext::kVersion;

  // Computes the identity, creates data/, updates/ and backups/ and starts
  // the scheduler thread. `staff_clock` times staff sessions and sign-in
  // lock-outs (the steady clock when empty).
  TTavuniManager(std::string_view slug, std::string_view app_name, std::string app_dir,
                 uint16_t port, TSuiteTiming timing = {},
                 TStaffSessions::ClockSource staff_clock = {});
  ~TTavuniManager() override;
  TTavuniManager(const TTavuniManager&) = delete;
  TTavuniManager& operator=(const TTavuniManager&) = delete;

  TAdmission AdmitRequest(const std::string& method, const std::string& path,
                          const std::string& raw_query, const TSuiteCaller& caller,
                          std::size_t body_limit) override;
  bool HandleSuiteRequest(const std::string& method, const std::string& path,
                          const std::string& raw_query, const std::string& body,
                          TSuiteCaller& caller, std::string& content_type, std::string& answer,
                          int& status) override;
  void ServingOn(uint16_t port) override { context_.ServingOn(port); }

  // Takes the book's file, its restore entry and the progress board of the
  // accounting side. Without it, databases restore as they are archived
  // and progress goes to a board of the manager's own.
  void AttachBook(const TSuiteBookAccess& access) override;
  // Where backups and restores report their progress.
  ProgressBoard& Progress() const { return *progress_.load(); }

  // Runs one background cycle on a thread of its own after the first-cycle
  // delay.
  void StartBackgroundThread() { context_.RunCycleSoon(); }

  // What every feature shares: identity, data files, the lock, notices,
  // the program log and the scheduler.
  TSuiteContext& Context() { return context_; }
  // Where failing background steps are written.
  void SetProgramLog(ProgramLog* log) { context_.SetProgramLog(log); }

  const std::string& Slug() const { return context_.Slug(); }
  const std::string& AppName() const { return context_.AppName(); }
  const std::string& AppDir() const { return context_.AppDir(); }
  uint16_t Port() const { return context_.Port(); }
  // The port the server listens on now (the given port until it says).
  uint16_t ServingPort() const { return context_.ServingPort(); }
  // Whether other machines may reach the books (staff_access.h).
  bool SharedOnNetwork() const { return shared_on_network_.load(); }
  const std::string& MachineId() const { return context_.MachineId(); }
  const std::string& LanAddr() const { return context_.LanAddr(); }

  std::string DataFolder() const { return context_.DataFolder(); }
  std::string UpdatesFolder() const { return context_.UpdatesFolder(); }
  std::string BackupsFolder() const { return context_.BackupsFolder(); }
  std::string UiFolder() const { return context_.UiFolder(); }
  std::string DataFilePath(std::string_view file_name) const {
    return context_.DataFilePath(file_name);
  }

  // Proof that the caller holds the suite lock.
  using ManagerLock = SuiteLock;
  ManagerLock Lock() { return context_.Lock(); }
  SuiteJson ReadDataFile(const ManagerLock& held, std::string_view file_name,
                         const SuiteJson& fallback) const {
    return context_.ReadDataFile(held, file_name, fallback);
  }
  void WriteDataFile(const ManagerLock& held, std::string_view file_name,
                     const SuiteJson& value) const {
    context_.WriteDataFile(held, file_name, value);
  }

  // The verified download that the update service prepared; started by
  // LaunchPendingUpdater. Takes the lock itself.
  void SetPendingUpdate(std::string path);
  // What the program started after an update is given: the running
  // program's own arguments. Takes the lock itself.
  void SetRestartArguments(std::vector<std::string> arguments);
  // `LaunchPendingUpdater`: takes the pending update and clears it under the
  // lock, then, when one was set and its file exists, starts it detached as
  // "FILE --apply-update PID FILE PROGRAM ARGUMENTS..." (platform/
  // program_update.h): the new program waits for this one to end, puts
  // itself in its place and starts. The shutdown step and the restart route
  // call it; clearing first starts an update at most once. True when it was
  // started.
  bool LaunchPendingUpdater();
  // The shutdown step, run by the API thread before it frees the manager.
  void ShutdownStep() override { LaunchPendingUpdater(); }
  // Logs a notice and shows it on the desktop from a background thread of
  // the manager, so the caller never waits for the desktop.
  void NotifyInBackground(std::string title, std::string body, std::string kind) {
    context_.NotifyInBackground(std::move(title), std::move(body), std::move(kind));
  }
  // What ends the program after restart-update has answered; by default the
  // process-wide shutdown request, as a signal would make it.
  void SetProgramEnd(std::function<void()> end_program);

  // `CheckForUpdate` (updates.cpp): the update step of the background cycle.
  void CheckForUpdate();
  // `ApplyActions` (team_sync.cpp): replays each recorded API call that
  // enters a document or a customer against the local server, as the
  // team-sync identity (which may create and nothing else); an action
  // counts as applied when the local API took it.
  TSyncOutcome ApplyActions(const SuiteJson& actions);
  // `CloudSyncPush` (team_sync.cpp): empty texts take the stored room code
  // and password.
  TSuiteAnswer CloudSyncPush(const std::string& room_code, const std::string& passkey);

  // `Notify` (notifications.cpp): logs the notice in the notification list
  // and, when desktop notices are enabled or `force` is set, shows it on the
  // desktop outside the lock. True when the desktop showed it. A blank body
  // logs and shows nothing.
  bool Notify(const std::string& title, const std::string& body, bool force,
              const std::string& kind) {
    return context_.Notify(title, body, force, kind);
  }

  // The support feature's resend of stored tickets (support.h).
  void SyncTickets() { support_.SyncTickets(); }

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

  // How often the scheduler ran its tick and the background cycle ran.
  int BackupTicksRun() const { return context_.TicksRun(); }
  int BackgroundCyclesRun() const { return context_.CyclesRun(); }

  static constexpr const char* kNotAvailableJson =
      "{\"ok\":false,\"error\":\"Requested action is not available.\"}";

 private:
  // The route table: every feature's rows, gathered at construction.
  const TSuiteRoute* FindRoute(const std::string& method, const std::string& path) const;
  void AddRoutes();

  bool ServeFixedFile(const std::string& method, const std::string& path, TSuiteAnswer& answer);

  TSuiteAnswer RouteInfo(TSuiteRequest& request);
  TSuiteAnswer RouteSyncPing(TSuiteRequest& request);
  TSuiteAnswer RouteOpenUrl(TSuiteRequest& request);

  // Team sync (team_sync.cpp).
  TSuiteAnswer RouteSyncExport(TSuiteRequest& request);
  TSuiteAnswer RouteSyncImport(TSuiteRequest& request);
  TSuiteAnswer RouteSyncCloudNow(TSuiteRequest& request);
  // The local /api/state answer; false when it cannot be read as JSON.
  bool ReadLocalState(SuiteJson& state) const;

  // Updates (updates.cpp).
  TSuiteAnswer RouteCheckUpdate(TSuiteRequest& request);
  TSuiteAnswer RouteRestartUpdate(TSuiteRequest& request);
  // The "update" member of the info answer, with the lock held.
  SuiteJson UpdateInfo(const ManagerLock& held) const;

  // Backups (backup_routes.cpp).
  TSuiteAnswer RouteBackupStatus(TSuiteRequest& request);
  TSuiteAnswer RouteBackupDownload(TSuiteRequest& request);
  TSuiteAnswer RouteBackupConfig(TSuiteRequest& request);
  TSuiteAnswer RouteBackupPickFolder(TSuiteRequest& request);
  TSuiteAnswer RouteBackupRunNow(TSuiteRequest& request);
  // `RunBackup`: `inputs` holds the run-now body's members (none for a
  // scheduled run). Takes the lock itself, only around the configuration.
  TSuiteAnswer RunBackup(const SuiteJson& inputs, bool scheduled);
  // The status answer, with the lock held.
  SuiteJson BackupStatusJson(const ManagerLock& held) const;
  // The scheduled part of BackupTick: moves the next time on and runs the
  // backup when one is due.
  void RunScheduledBackupIfDue();

  // Restore and the remote cloud (backup_restore.cpp).
  TSuiteAnswer RouteBackupRestore(TSuiteRequest& request);
  TSuiteAnswer RouteBackupCloudStatus(TSuiteRequest& request);
  TSuiteAnswer RouteBackupCloudRestore(TSuiteRequest& request);
  TSuiteAnswer RouteBackupCloudDelete(TSuiteRequest& request);
  // Fills an empty cloud e-mail (lower-cased) and an empty passphrase from
  // the configuration, under the lock. Both arrive trimmed.
  void SettleCloudInputs(std::string& email, std::string& passphrase);

  // Staff access (staff_access.cpp), all with the manager lock held.
  SuiteJson LoadStaffConfig(const ManagerLock& held) const;
  void SaveStaffConfig(const ManagerLock& held, const SuiteJson& config);
  // The signed-in person of `token`, or nullptr; a session past its limits
  // (idle, 12 hours, its person's PIN changed, removed or suspended) ends
  // here. `touch` counts the request as activity.
  const SuiteJson* FindSessionUser(const ManagerLock& held, const SuiteJson& config,
                                   std::string_view token, bool touch);
  std::string NewSessionToken(const ManagerLock& held, const SuiteJson& user);
  SuiteJson BuildStaffView(const ManagerLock& held, const SuiteJson& config,
                           const std::string& token, const TSuiteCaller& caller);
  // The refusal of another machine while the books are not shared.
  std::optional<TSuiteAnswer> NotSharedRefusal(const std::string& path,
                                               const TSuiteCaller& caller) const;
  // Takes the lock itself. An answer ends the request (401, 403 or 429);
  // a request it lets pass has its grants filled.
  std::optional<TSuiteAnswer> StaffGate(TSuiteRequest& request, TRouteRight right, bool pin_again);
  // Checks `pin` against the owners' PINs, counted as a sign-in try of
  // `user_key` from the caller's address; nothing when it matches (with
  // the owner's id in `owner_id`), else the refusal (403 without a PIN, 401,
  // 429), recorded in `config`'s audit log and saved.
  std::optional<TSuiteAnswer> ConfirmOwnerPin(const ManagerLock& held, SuiteJson& config,
                                              const std::string& user_key, const std::string& actor,
                                              const std::string& pin, const TSuiteCaller& caller,
                                              std::string* owner_id);
  TSuiteAnswer RouteRbacConfig(TSuiteRequest& request);
  TSuiteAnswer RouteRbacTicket(TSuiteRequest& request);
  TSuiteAnswer RouteRbacLogin(TSuiteRequest& request);
  TSuiteAnswer RouteRbacLogout(TSuiteRequest& request);
  TSuiteAnswer RouteRbacSave(TSuiteRequest& request);
  TSuiteAnswer RouteRbacAudit(TSuiteRequest& request);

  // SMS (sms_routes.cpp). `SendViaMspace` reads its credentials from
  // `overrides` first, then from `settings`; it appends to the SMS log.
  TSuiteAnswer RouteSmsSend(TSuiteRequest& request);
  TSuiteAnswer SendViaMspace(const SuiteJson& overrides, const SuiteJson& settings,
                             const std::string& recipients, const std::string& message);
  TSuiteAnswer SendViaModem(const SuiteJson& request, const SuiteJson& settings,
                            const std::string& recipients, const std::string& message);
  // `AppendSmsLog`: newest first, at most 50 entries. Takes the lock itself.
  void AppendSmsLog(const std::string& channel, const std::string& status,
                    const std::string& summary, int recipients);

  // Messaging providers (messaging_routes.cpp).
  TSuiteAnswer RouteMessagingSend(TSuiteRequest& request);
  TSuiteAnswer RouteProviderRequest(TSuiteRequest& request);

  bool Terminating() { return context_.Terminating(); }
  bool WaitForTermination(std::chrono::milliseconds how_long) {
    return context_.WaitForTermination(how_long);
  }

  TSuiteContext context_;
  TIntegrations integrations_{context_};
  TBusinessProfile business_profile_{context_};
  TCustomerBook customer_book_{context_};
  TPayments payments_{context_};
  THardware hardware_{context_};
  TSupport support_{context_};
  std::string update_status_ = "up_to_date";                        // guarded by lock_
  std::string latest_version_ = kVersion;                           // guarded by lock_
  std::string release_notes_;                                       // guarded by lock_
  std::string pending_update_;                                      // guarded by lock_
  std::vector<std::string> restart_arguments_;                      // guarded by lock_
  std::function<void()> end_program_;  // guarded by lock_
  // Staff sessions, download tickets and lock-outs. Guarded by lock_; in
  // memory only.
  TStaffSessions staff_sessions_;
  // Whether the books are shared, as the staff configuration last read or
  // written says; read without the lock before any body arrives.
  mutable std::atomic<bool> shared_on_network_{false};

  // The board of the accounting side once attached, else own_progress_.
  ProgressBoard own_progress_;
  std::atomic<ProgressBoard*> progress_{&own_progress_};
  TSuiteBookAccess book_access_;                         // guarded by lock_
  std::function<bool(std::string_view)> restore_fault_;  // guarded by lock_
  // One restore at a time; held for a restore's whole pass, never inside lock_.
  std::mutex restore_mutex_;

  std::vector<TSuiteRoute> routes_;
};

}  // namespace orvanta
