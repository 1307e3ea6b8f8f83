// TTavuniManager: the suite services beside the accounting API, put
// together. It owns the suite context (suite_context.h: identity, data
// files, the suite lock, notices, the program log, the scheduler) and one
// unit per feature, each with its own state, routes and part of the
// background cycle:
//
//   staff access         staff_access.h     the gate, sessions, sign-in, the staff list
//   integrations         integration_settings.h
//   backups              backups.h          runs, schedule, restore, the remote cloud
//   messaging            messaging.h        SMS, e-mail and WhatsApp providers
//   payments             payments.h         Paystack and PayPal
//   hardware             hardware.h         printers, modems, the cash drawer
//   business profile     business_profile.h
//   customer book        customer_book.h
//   team sync            team_sync.h        export, import, the cloud push
//   updates              updates.h          the check, the download, restart
//   support              support.h          tickets and error reports
//
// It answers every request offered at the suite seam (suite_hook.h): the
// fixed files, the staff gate and the /api/tavuni/ routes of every feature,
// and its own info route. A feature reaches another only through that
// feature's header; the manager is the one place that knows them all.
//
// Threads: the features' steps run on the context's scheduler (the
// scheduled backup each tick; the support tickets, the team-sync push and
// the update check each cycle, in that order). The destructor stops the
// scheduler and awaits every background thread before any feature is freed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/progress.h"
#include "suite/backups.h"
#include "suite/business_profile.h"
#include "suite/customer_book.h"
#include "suite/hardware.h"
#include "suite/integration_settings.h"
#include "suite/messaging.h"
#include "suite/payments.h"
#include "suite/staff_access.h"
#include "suite/staff_sessions.h"
#include "suite/suite_context.h"
#include "suite/suite_hook.h"
#include "suite/support.h"
#include "suite/team_sync.h"
#include "suite/updates.h"

namespace orvanta {

class ProgramLog;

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
  // Also has the network addresses served when the books are shared.
  void ServingOn(uint16_t port) override {
    context_.ServingOn(port);
    staff_access_.FollowSharing();
  }
  // Lent to the backups feature (backups.h); how the server listens on the
  // network, to staff access (staff_access.h).
  void AttachBook(const TSuiteBookAccess& access) override {
    record_audit_ = access.record_audit;
    backups_.AttachBook(access);
    staff_access_.SetNetworkListener(access.listen_on_network);
  }
  // The shutdown step, run by the API thread before it frees the manager:
  // a verified update waiting for the restart is started.
  void ShutdownStep() override { updates_.LaunchPendingUpdater(); }

  // What every feature shares: identity, data files, the lock, notices,
  // the program log and the scheduler.
  TSuiteContext& Context() { return context_; }
  // Where failing background steps are written.
  void SetProgramLog(ProgramLog* log) { context_.SetProgramLog(log); }
  // Runs one background cycle on a thread of its own after the first-cycle
  // delay.
  void StartBackgroundThread() { context_.RunCycleSoon(); }

  // The context's identity and files, for the program and the tests.
  const std::string& Slug() const { return context_.Slug(); }
  const std::string& AppName() const { return context_.AppName(); }
  const std::string& AppDir() const { return context_.AppDir(); }
  uint16_t Port() const { return context_.Port(); }
  uint16_t ServingPort() const { return context_.ServingPort(); }
  const std::string& MachineId() const { return context_.MachineId(); }
  const std::string& LanAddr() const { return context_.LanAddr(); }
  std::string DataFolder() const { return context_.DataFolder(); }
  std::string UpdatesFolder() const { return context_.UpdatesFolder(); }
  std::string BackupsFolder() const { return context_.BackupsFolder(); }
  std::string UiFolder() const { return context_.UiFolder(); }
  std::string DataFilePath(std::string_view file_name) const {
    return context_.DataFilePath(file_name);
  }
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
  bool Notify(const std::string& title, const std::string& body, bool force,
              const std::string& kind) {
    return context_.Notify(title, body, force, kind);
  }
  void NotifyInBackground(std::string title, std::string body, std::string kind) {
    context_.NotifyInBackground(std::move(title), std::move(body), std::move(kind));
  }
  // How often the scheduler ran its tick and the background cycle ran.
  int BackupTicksRun() const { return context_.TicksRun(); }
  int BackgroundCyclesRun() const { return context_.CyclesRun(); }

  // The features' entries that the program and the tests call directly;
  // each is described in its feature's header.
  bool SharedOnNetwork() const { return staff_access_.SharedOnNetwork(); }
  // What sharing asks of the system's firewall (staff_access.h).
  void SetFirewallStep(TStaffAccess::FirewallStep step) {
    staff_access_.SetFirewallStep(std::move(step));
  }
  ProgressBoard& Progress() const { return backups_.Progress(); }
  TSuiteAnswer RestoreBackup(const SuiteJson& inputs, bool staff_access_record, ProgressJob& job) {
    return backups_.RestoreBackup(inputs, staff_access_record, job);
  }
  void TEST_SetRestoreFault(std::function<bool(std::string_view point)> fault) {
    backups_.TEST_SetRestoreFault(std::move(fault));
  }
  void CheckForUpdate() { updates_.CheckForUpdate(); }
  void SetPendingUpdate(std::string path) { updates_.SetPendingUpdate(std::move(path)); }
  void SetRestartArguments(std::vector<std::string> arguments) {
    updates_.SetRestartArguments(std::move(arguments));
  }
  bool LaunchPendingUpdater() { return updates_.LaunchPendingUpdater(); }
  void SetProgramEnd(std::function<void()> end_program) {
    updates_.SetProgramEnd(std::move(end_program));
  }
  TSyncOutcome ApplyActions(const SuiteJson& actions) { return team_sync_.ApplyActions(actions); }
  TSuiteAnswer CloudSyncPush(const std::string& room_code, const std::string& passkey) {
    return team_sync_.CloudSyncPush(room_code, passkey);
  }
  void SyncTickets() { support_.SyncTickets(); }

  static constexpr const char* kNotAvailableJson =
      "{\"ok\":false,\"error\":\"Requested action is not available.\"}";

 private:
  // The route table: the manager's own rows and every feature's, gathered
  // at construction.
  void AddRoutes();
  const TSuiteRoute* FindRoute(const std::string& method, const std::string& path) const;

  bool ServeFixedFile(const std::string& method, const std::string& path, TSuiteAnswer& answer);
  // Records what `route` did for the caller in the book's activity log, when
  // its row names an action and `answer` says it was done.
  void RecordDone(const TSuiteRoute& route, const TSuiteRequest& request,
                  const TSuiteAnswer& answer) const;

  // What the screens read at start: identity, and each feature's record.
  TSuiteAnswer RouteInfo(TSuiteRequest& request);
  // Opens a web address in the user's browser.
  TSuiteAnswer RouteOpenUrl(TSuiteRequest& request);

  TSuiteContext context_;
  TStaffAccess staff_access_;
  TIntegrations integrations_{context_};
  TBusinessProfile business_profile_{context_};
  TCustomerBook customer_book_{context_};
  TPayments payments_{context_};
  THardware hardware_{context_};
  TSupport support_{context_};
  TMessaging messaging_{context_, support_};
  TUpdates updates_{context_};
  TTeamSync team_sync_{context_, staff_access_};
  TBackups backups_{context_};

  std::vector<TSuiteRoute> routes_;
  // Set once by AttachBook, before the server starts.
  std::function<void(const TAuditNote& note)> record_audit_;
};

}  // namespace orvanta
