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

// What the staff gate found out about a caller it let pass, for the routes
// whose rules depend on who asks.
struct TStaffGrants {
  bool staff_on = false;
  bool from_this_pc = true;
  bool may_delete = true;
  bool may_manage_settings = true;
  // The signed-in person's name ("Team sync" for replayed actions), and the
  // session's token; empty without a session.
  std::string actor;
  std::string token;
};

// One request as the suite routes see it.
struct TSuiteRequest {
  const std::string& method;
  const std::string& path;
  const std::string& raw_query;
  const std::string& body;
  TSuiteCaller& caller;
  // The body as a JSON object (an empty object for anything else); only
  // for the routes that read one.
  SuiteJson body_object = SuiteJson::object();
  TStaffGrants grants;
};

// What replaying a list of team-sync actions did: how many the local API
// took, and those it did not, each with its reason, kept to be sent again.
struct TSyncOutcome {
  int applied = 0;
  SuiteJson refused = SuiteJson::array();  // {"index","method","path","reason"}
  SuiteJson kept = SuiteJson::array();     // the refused actions themselves, with "refusal"
};

class TTavuniManager : public TSuiteRequestHandler {
 public:
  static constexpr const char* kVersion = "1.2.0";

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
  // Also serves the network addresses when the books are shared.
  void ServingOn(uint16_t port) override;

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
  // The port the server listens on now (the given port until it says).
  uint16_t ServingPort() const { return serving_port_.load(); }
  // Whether other machines may reach the books (staff_access.h).
  bool SharedOnNetwork() const { return shared_on_network_.load(); }
  // What switching sharing on asks of the system's firewall before the
  // network is listened on: answers the outcome's name ("notNeeded",
  // "present", "added", "refused", "failed") and a detail. The program sets
  // the system's own step; without one nothing is asked.
  using FirewallStep = std::function<std::string(std::string& detail)>;
  void SetFirewallStep(FirewallStep step) { firewall_step_ = std::move(step); }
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
  void NotifyInBackground(std::string title, std::string body, std::string kind);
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
    TRouteRight right;
    std::size_t body_limit = kSmallBodyLimit;
    // Asks for the owner's PIN again ("ownerPin" in the body) while staff
    // access is on.
    bool pin_again = false;
  };
  static const std::vector<Route>& Routes();
  static const Route* FindRoute(const std::string& method, const std::string& path);

  bool ServeFixedFile(const std::string& method, const std::string& path, TSuiteAnswer& answer);

  TSuiteAnswer RouteInfo(TSuiteRequest& request);
  // The address a phone on this network opens: this computer's network
  // address and the port the server listens on.
  std::string PhoneUrl() const;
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
  void SaveStaffConfig(const ManagerLock& held, const SuiteJson& config);
  // Has the network addresses served while the books are shared, and not
  // otherwise (following addresses that came or went); false, with `error`,
  // when sharing is on and no address could be listened on.
  bool FollowSharing(const ManagerLock& held, std::string& error);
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
  std::string pending_update_;                                      // guarded by lock_
  std::vector<std::string> restart_arguments_;                      // guarded by lock_
  std::atomic<bool> background_cycle_running_{false};
  std::function<void()> end_program_;  // guarded by lock_
  // Staff sessions, download tickets and lock-outs. Guarded by lock_; in
  // memory only.
  TStaffSessions staff_sessions_;
  // Whether the books are shared, as the staff configuration last read or
  // written says; read without the lock before any body arrives.
  mutable std::atomic<bool> shared_on_network_{false};
  std::atomic<uint16_t> serving_port_;

  // The board of the accounting side once attached, else own_progress_.
  ProgressBoard own_progress_;
  std::atomic<ProgressBoard*> progress_{&own_progress_};
  TSuiteBookAccess book_access_;                         // guarded by lock_
  FirewallStep firewall_step_;                           // set before the server starts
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
