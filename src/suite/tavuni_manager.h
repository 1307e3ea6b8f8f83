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
#include "suite/suite_hook.h"

namespace orvanta {

using SuiteJson = nlohmann::ordered_json;

struct TSuiteTiming {
  std::chrono::milliseconds wake{500};
  std::chrono::milliseconds tick{20000};
  int cycle_ticks = 3;
  std::chrono::milliseconds first_cycle_delay{1200};
};

// The answer of one suite route.
struct TSuiteAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json; charset=utf-8";
};

// One request as the suite routes see it.
struct TSuiteRequest {
  const std::string& method;
  const std::string& path;
  const std::string& raw_query;
  const std::string& body;
  const TSuiteCaller& caller;
  // The body as a JSON object (an empty object for anything else); only
  // for the routes that read one.
  SuiteJson body_object = SuiteJson::object();
};

class TTavuniManager : public TSuiteRequestHandler {
 public:
  static constexpr const char* kVersion = "1.2.0";

  // Computes the identity, creates data/, updates/ and backups/ and starts
  // the scheduler thread.
  TTavuniManager(std::string_view slug, std::string_view app_name, std::string app_dir,
                 uint16_t port, TSuiteTiming timing = {});
  ~TTavuniManager() override;
  TTavuniManager(const TTavuniManager&) = delete;
  TTavuniManager& operator=(const TTavuniManager&) = delete;

  bool HandleSuiteRequest(const std::string& method, const std::string& path,
                          const std::string& raw_query, const std::string& body,
                          const TSuiteCaller& caller, std::string& content_type,
                          std::string& answer, int& status) override;

  // Takes the book's file, its restore entry and the progress board of the
  // accounting side. Without it, databases restore as they are archived
  // and progress goes to a board of the manager's own.
  void AttachBook(const TSuiteBookAccess& access) override;
  // Where backups and restores report their progress.
  ProgressBoard& Progress() const { return *progress_.load(); }

  // Runs one background cycle on a thread of its own after the first-cycle
  // delay.
  void StartBackgroundThread();

  const std::string& Slug() const { return slug_; }
  const std::string& AppName() const { return app_name_; }
  const std::string& AppDir() const { return app_dir_; }
  uint16_t Port() const { return port_; }
  const std::string& MachineId() const { return machine_id_; }
  const std::string& LanAddr() const { return lan_address_; }

  // Folders and files below the application folder as UTF-8 text with the
  // system's separators, a folder ending in one.
  std::string DataFolder() const { return Subfolder("data"); }
  std::string UpdatesFolder() const { return Subfolder("updates"); }
  std::string BackupsFolder() const { return Subfolder("backups"); }
  std::string UiFolder() const { return Subfolder("ui"); }
  std::string DataFilePath(std::string_view file_name) const;

  // Proof that the caller holds the manager lock.
  using ManagerLock = std::unique_lock<std::mutex>;
  ManagerLock Lock() { return ManagerLock(lock_); }
  // The data file's JSON, or `fallback` when it is missing, unreadable, not
  // JSON or of another kind (object versus array) than `fallback`.
  SuiteJson ReadDataFile(const ManagerLock& held, std::string_view file_name,
                         const SuiteJson& fallback) const;
  // Replaces the data file whole, indented two spaces. Throws
  // std::runtime_error when it cannot be written.
  void WriteDataFile(const ManagerLock& held, std::string_view file_name,
                     const SuiteJson& value) const;

  // The updater script that the update service prepared; started by
  // LaunchPendingUpdater. Takes the lock itself.
  void SetPendingUpdaterScript(std::string path);
  // `LaunchPendingUpdater`: takes the pending updater script and clears it
  // under the lock, then, when one was set and its file exists, starts it
  // detached through the system's command interpreter without waiting. The
  // shutdown step and the restart route call it; clearing first starts a
  // script at most once. True when a script was started.
  bool LaunchPendingUpdater();
  // The shutdown step, run by the API thread before it frees the manager.
  void ShutdownStep() override { LaunchPendingUpdater(); }
  // What ends the program after restart-update has answered; by default the
  // process-wide shutdown request, as a signal would make it.
  void SetProgramEnd(std::function<void()> end_program);

  // `CheckForUpdate` (updates.cpp): the update step of the background cycle.
  void CheckForUpdate();
  // `ApplyActions` (team_sync.cpp): replays each recorded API call against
  // the local server; answers how many were exchanged.
  int ApplyActions(const SuiteJson& actions);
  // `CloudSyncPush` (team_sync.cpp): empty texts take the stored room code
  // and password.
  TSuiteAnswer CloudSyncPush(const std::string& room_code, const std::string& passkey);

  // `Notify` (notifications.cpp): logs the notice in the notification list
  // and, when desktop notices are enabled or `force` is set, shows it on the
  // desktop outside the lock. True when the desktop showed it. A blank body
  // logs and shows nothing.
  bool Notify(const std::string& title, const std::string& body, bool force,
              const std::string& kind);

  // `SyncTickets` (support_tickets.cpp): the first step of every background
  // cycle. Resends each stored ticket the service has not yet accepted,
  // judging each answer as a first send is judged, and records the accepted
  // ones without losing a ticket submitted meanwhile. Takes the lock itself,
  // never across a network call.
  void SyncTickets();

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
  int BackupTicksRun() const { return backup_ticks_.load(); }
  int BackgroundCyclesRun() const { return background_cycles_.load(); }

  static constexpr const char* kNotAvailableJson =
      "{\"ok\":false,\"error\":\"Requested action is not available.\"}";

 private:
  using RouteHandler = TSuiteAnswer (TTavuniManager::*)(TSuiteRequest&);
  struct Route {
    std::string_view method;
    std::string_view alt_method;  // a second method the route answers, or ""
    std::string_view path;
    bool reads_body;  // routes after the body is parsed
    RouteHandler handler;
  };
  static const std::vector<Route>& Routes();

  bool ServeFixedFile(const std::string& method, const std::string& path, TSuiteAnswer& answer);

  TSuiteAnswer RouteInfo(TSuiteRequest& request);
  TSuiteAnswer RouteSyncPing(TSuiteRequest& request);
  TSuiteAnswer RouteOpenUrl(TSuiteRequest& request);
  TSuiteAnswer RouteNotify(TSuiteRequest& request);
  TSuiteAnswer RouteIntegrationsSave(TSuiteRequest& request);  // integration_settings.cpp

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

  // Business profile and customer book (business_profile.cpp).
  TSuiteAnswer RouteBusinessProfileGet(TSuiteRequest& request);
  TSuiteAnswer RouteBusinessProfileSave(TSuiteRequest& request);
  TSuiteAnswer RouteCustomersGet(TSuiteRequest& request);
  TSuiteAnswer RouteCustomersSave(TSuiteRequest& request);
  TSuiteAnswer RouteCustomersDelete(TSuiteRequest& request);

  // Printers, modems and the cash drawer (hardware_routes.cpp).
  TSuiteAnswer RouteHardwareScan(TSuiteRequest& request);
  TSuiteAnswer RouteHardwarePrint(TSuiteRequest& request);
  TSuiteAnswer RouteCashDrawer(TSuiteRequest& request);
  // Prints `content` (a text page, the test page when blank; or, with `raw`,
  // bytes for the device) to the body's "printerName", else the default
  // printer of the integration settings. Takes the lock itself.
  TSuiteAnswer PrintJob(const SuiteJson& body, std::string content, bool raw);

  // Merchant payments (payment_routes.cpp).
  TSuiteAnswer RoutePaystackCharge(TSuiteRequest& request);
  TSuiteAnswer RoutePaystackVerify(TSuiteRequest& request);
  TSuiteAnswer RoutePaypalCreate(TSuiteRequest& request);
  TSuiteAnswer RoutePaypalVerify(TSuiteRequest& request);

  // Staff access (staff_access.cpp), all with the manager lock held.
  SuiteJson LoadStaffConfig(const ManagerLock& held) const;
  void SaveStaffConfig(const ManagerLock& held, const SuiteJson& config) const;
  const SuiteJson* FindSessionUser(const ManagerLock& held, const SuiteJson& config,
                                   std::string_view token) const;
  std::string NewSessionToken(const ManagerLock& held, const SuiteJson& user);
  SuiteJson BuildStaffView(const ManagerLock& held, const SuiteJson& config,
                           const std::string& token) const;
  // Takes the lock itself. An answer ends the request (401 or 403).
  std::optional<TSuiteAnswer> StaffGate(const TSuiteRequest& request);
  // Whether today's staff access lets the request's session manage settings
  // (always, while staff access is off). Takes the lock itself.
  bool SessionMayManageSettings(const TSuiteRequest& request);
  TSuiteAnswer RouteRbacConfig(TSuiteRequest& request);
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

  // Support tickets and error reports (support_tickets.cpp).
  // `SubmitTicket`: validates, sends, stores; the network call runs before
  // the lock is taken.
  TSuiteAnswer SubmitTicket(const SuiteJson& request);
  TSuiteAnswer RouteSupportTicket(TSuiteRequest& request);
  TSuiteAnswer RouteErrorReport(TSuiteRequest& request);

  // Messaging providers (messaging_routes.cpp).
  TSuiteAnswer RouteMessagingSend(TSuiteRequest& request);
  TSuiteAnswer RouteProviderRequest(TSuiteRequest& request);

  // The folder `name` below the application folder, ending in the separator.
  std::string Subfolder(std::string_view name) const;

  void SchedulerBody();
  void BackupTick();
  void RunBackgroundCycle();
  // Whether the manager is being destroyed: long loops of network calls end
  // early so that shutdown does not wait for them.
  bool Terminating();
  // Sleeps for `how_long` unless termination is asked first; true when it is.
  bool WaitForTermination(std::chrono::milliseconds how_long);

  std::string slug_;
  std::string app_name_;
  // The application folder, UTF-8, ending in the system's separator.
  std::string app_dir_;
  uint16_t port_;
  TSuiteTiming timing_;

  std::mutex lock_;
  std::string machine_id_;
  std::string lan_address_;
  std::string update_status_ = "up_to_date";                        // guarded by lock_
  std::string latest_version_ = kVersion;                           // guarded by lock_
  std::string release_notes_;                                       // guarded by lock_
  std::string hardware_cache_ = "{\"printers\":[],\"modems\":[]}";  // guarded by lock_
  std::string pending_updater_script_;                              // guarded by lock_
  std::atomic<bool> background_cycle_running_{false};
  std::function<void()> end_program_;  // guarded by lock_
  // Staff sessions: token -> user id. Guarded by lock_; in memory only.
  std::map<std::string, std::string, std::less<>> sessions_;

  // The board of the accounting side once attached, else own_progress_.
  ProgressBoard own_progress_;
  std::atomic<ProgressBoard*> progress_{&own_progress_};
  TSuiteBookAccess book_access_;                         // guarded by lock_
  std::function<bool(std::string_view)> restore_fault_;  // guarded by lock_
  // One restore at a time; held for a restore's whole pass, never inside lock_.
  std::mutex restore_mutex_;

  std::atomic<int> backup_ticks_{0};
  std::atomic<int> background_cycles_{0};

  std::mutex thread_mutex_;  // guards terminating_ and background_threads_
  std::condition_variable terminate_;
  bool terminating_ = false;
  std::vector<std::thread> background_threads_;
  std::thread scheduler_;
};

}  // namespace orvanta
