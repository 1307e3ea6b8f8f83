// TSuiteContext: what every suite feature shares, and nothing that belongs
// to one of them: the installation's identity (slug, name, version, machine
// identifier, LAN address, ports), the folders below the application folder
// and the data files in data/ (each read and written whole), the suite lock,
// notices for the user, the program log and the scheduler. The features
// (staff access, integrations, backups, ...) each own their state and
// routes and reach the context through this header only.
//
// Locking: `Lock()` (the suite lock) guards every data file (read, change,
// write) and the features' mutable fields. It is never held together with
// the API lock, and never across a network call.
//
// Threads: the scheduler wakes every `wake` interval to notice termination,
// runs the tick steps every `tick` and the cycle steps after every
// `cycle_ticks`-th tick. RunCycleSoon() runs one cycle on a thread of its
// own after `first_cycle_delay`. A step that throws is written to the
// program log, and the steps after it still run. Stop() ends the scheduler
// and awaits every background thread; the owner calls it before the
// features those threads use are freed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "suite/suite_hook.h"

namespace orvanta {

class ProgramLog;

using SuiteJson = nlohmann::ordered_json;

// Proof that the caller holds the suite lock.
using SuiteLock = std::unique_lock<std::mutex>;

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
  // What the route did, in a few words for the activity log, when its
  // answer does not say it (its row's audit_detail).
  std::string audit_detail = {};
};

// One row of the suite's route table; each feature gives its own rows.
struct TSuiteRoute {
  std::string_view method;
  std::string_view alt_method;  // a second method the route answers, or ""
  std::string_view path;
  bool reads_body;  // routes after the body is parsed
  std::function<TSuiteAnswer(TSuiteRequest&)> handler;
  TRouteRight right;
  std::size_t body_limit = kSmallBodyLimit;
  // Asks for the owner's PIN again ("ownerPin" in the body) while staff
  // access is on.
  bool pin_again = false;
  // What the book's activity log records once the route has done its work
  // (an answer of 2xx that is not {"ok":false}), naming the caller the gate
  // let pass; "" for a route that changes nothing worth recording. The
  // answer's members that name what the entry concerns and describe it, or
  // "" for none.
  std::string_view audit = {};
  std::string_view audit_reference = {};
  std::string_view audit_detail = {};
};

class TSuiteContext {
 public:
  static constexpr const char* kVersion = "1.2.0";

  // Computes the identity and creates data/, updates/ and backups/. The
  // scheduler starts with StartScheduler(), once every step is added.
  TSuiteContext(std::string_view slug, std::string_view app_name, std::string app_dir,
                uint16_t port, TSuiteTiming timing = {});
  ~TSuiteContext();
  TSuiteContext(const TSuiteContext&) = delete;
  TSuiteContext& operator=(const TSuiteContext&) = delete;

  const std::string& Slug() const { return slug_; }
  const std::string& AppName() const { return app_name_; }
  const std::string& AppDir() const { return app_dir_; }
  uint16_t Port() const { return port_; }
  // The port the server listens on now (the given port until it says).
  uint16_t ServingPort() const { return serving_port_.load(); }
  void ServingOn(uint16_t port) { serving_port_ = port; }
  const std::string& MachineId() const { return machine_id_; }
  const std::string& LanAddr() const { return lan_address_; }
  // The address a phone on this network opens: this computer's network
  // address and the port the server listens on.
  std::string PhoneUrl() const;

  // Folders and files below the application folder as UTF-8 text with the
  // system's separators, a folder ending in one.
  std::string DataFolder() const { return Subfolder("data"); }
  std::string UpdatesFolder() const { return Subfolder("updates"); }
  std::string BackupsFolder() const { return Subfolder("backups"); }
  std::string UiFolder() const { return Subfolder("ui"); }
  std::string DataFilePath(std::string_view file_name) const;

  SuiteLock Lock() { return SuiteLock(lock_); }
  // The data file's JSON, or `fallback` when it is missing, unreadable, not
  // JSON or of another kind (object versus array) than `fallback`.
  SuiteJson ReadDataFile(const SuiteLock& held, std::string_view file_name,
                         const SuiteJson& fallback) const;
  // Replaces the data file whole, indented two spaces. Throws
  // std::runtime_error when it cannot be written.
  void WriteDataFile(const SuiteLock& held, std::string_view file_name,
                     const SuiteJson& value) const;

  // `Notify` (notifications.cpp): logs the notice in the notification list
  // and, when desktop notices are enabled or `force` is set, shows it on the
  // desktop outside the lock. True when the desktop showed it. A blank body
  // logs and shows nothing.
  bool Notify(const std::string& title, const std::string& body, bool force,
              const std::string& kind);
  // The notification list, newest first, with the lock held.
  SuiteJson Notifications(const SuiteLock& held) const;
  // Notify from a background thread, so the caller never waits for the
  // desktop.
  void NotifyInBackground(std::string title, std::string body, std::string kind);
  // The route that lets the UI raise a notice.
  TSuiteAnswer RouteNotify(TSuiteRequest& request);

  // Where failing background steps are written: the program's log once
  // given, else a log of the context's own at data/orvanta.log.
  void SetProgramLog(ProgramLog* log);
  void LogEvent(std::string_view event);

  // The scheduler's steps, in the order they run; added before
  // StartScheduler(). `name` says in the program log which step failed.
  void AddTickStep(std::string name, std::function<void()> step);
  void AddCycleStep(std::string name, std::function<void()> step);
  void StartScheduler();
  // Runs one background cycle on a thread of its own after the first-cycle
  // delay.
  void RunCycleSoon();
  // Runs `work` on a background thread that Stop() awaits; nothing once
  // termination is asked.
  void RunInBackground(std::function<void()> work);
  // Whether the suite is being stopped: long loops of network calls end
  // early so that shutdown does not wait for them.
  bool Terminating();
  // Sleeps for `how_long` unless termination is asked first; true when it is.
  bool WaitForTermination(std::chrono::milliseconds how_long);
  // Ends the scheduler and awaits every background thread. Idempotent.
  void Stop();

  // How often the scheduler ran its tick and the background cycle ran.
  int TicksRun() const { return ticks_run_.load(); }
  int CyclesRun() const { return cycles_run_.load(); }

 private:
  struct Step {
    std::string name;
    std::function<void()> run;
  };
  std::string Subfolder(std::string_view name) const;
  void SchedulerBody();
  void RunTick();
  void RunCycle();
  void RunStep(const Step& step);

  std::string slug_;
  std::string app_name_;
  // The application folder, UTF-8, ending in the system's separator.
  std::string app_dir_;
  uint16_t port_;
  TSuiteTiming timing_;
  std::string machine_id_;
  std::string lan_address_;
  std::atomic<uint16_t> serving_port_;

  std::mutex lock_;

  std::unique_ptr<ProgramLog> own_log_;
  std::atomic<ProgramLog*> log_{nullptr};

  std::vector<Step> tick_steps_;
  std::vector<Step> cycle_steps_;
  std::atomic<bool> cycle_running_{false};
  std::atomic<int> ticks_run_{0};
  std::atomic<int> cycles_run_{0};

  std::mutex thread_mutex_;  // guards terminating_ and background_threads_
  std::condition_variable terminate_;
  bool terminating_ = false;
  std::vector<std::thread> background_threads_;
  std::thread scheduler_;
};

}  // namespace orvanta
