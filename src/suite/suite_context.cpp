/*
 * Sets up the suite's shared context: it derives the installation's identity, creates the data,
 * updates and backups folders, and opens its own program log. Data files are read and written
 * whole as JSON, under the suite lock the caller proves it holds. A scheduler thread runs the tick
 * steps and, after every few ticks, the cycle steps. Further work runs on background threads kept
 * in a list under thread_mutex_. Stop() sets terminating_, wakes every waiter through the
 * condition variable and joins all threads.
 */
#include "suite/suite_context.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "backup/backup_files.h"
#include "base/file_path.h"
#include "base/program_log.h"
#include "base/text_file.h"
#include "base/text_util.h"
#include "platform/lan_address.h"
#include "suite/suite_text.h"

namespace orvanta {

namespace {

namespace fs = std::filesystem;

// An unset variable gives an empty string rather than a null pointer.
std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

TSuiteContext::TSuiteContext(std::string_view slug, std::string_view app_name, std::string app_dir,
                             uint16_t port, TSuiteTiming timing)
    : slug_(LowerAscii(Trim(slug))),
      app_name_(Trim(app_name)),
      app_dir_(Utf8FromFolder(PathFromUtf8(app_dir))),
      port_(port),
      timing_(timing),
      serving_port_(port) {
  // Built from the host and user names in the environment and the application folder.
  machine_id_ =
      MachineIdentifierFor({EnvironmentValue("COMPUTERNAME"), EnvironmentValue("HOSTNAME"),
                            EnvironmentValue("USER"), EnvironmentValue("USERNAME")},
                           app_dir_);
  lan_address_ = ChooseLanAddress(platform::InterfaceIpv4Addresses());
  // Folder creation errors are ignored here; a folder that is missing shows up when a data file is
  // written.
  std::error_code ignored;
  for (const std::string& folder : {DataFolder(), UpdatesFolder(), BackupsFolder()})
    fs::create_directories(PathFromUtf8(folder), ignored);
  own_log_ = std::make_unique<ProgramLog>(PathFromUtf8(DataFilePath("orvanta.log")));
  log_ = own_log_.get();
}

TSuiteContext::~TSuiteContext() {
  Stop();
}

void TSuiteContext::Stop() {
  std::vector<std::thread> background;
  {
    std::lock_guard<std::mutex> guard(thread_mutex_);
    terminating_ = true;
    // Taking the list out under the lock means the joins below run without holding thread_mutex_.
    // Since terminating_ is already set, RunInBackground adds no thread after this.
    background.swap(background_threads_);
  }
  terminate_.notify_all();
  if (scheduler_.joinable()) scheduler_.join();
  // A cycle still running is awaited: it uses the features to the end.
  for (std::thread& thread : background)
    if (thread.joinable()) thread.join();
}

std::string TSuiteContext::PhoneUrl() const {
  // Looked up afresh: the computer may have joined the shop's Wi-Fi after
  // the program started.
  const std::string address = ChooseLanAddress(platform::InterfaceIpv4Addresses());
  // When the fresh lookup finds only loopback, the address chosen at construction is used instead.
  return "http://" + (address == "127.0.0.1" ? lan_address_ : address) + ":" +
         std::to_string(ServingPort()) + "/";
}

std::string TSuiteContext::Subfolder(std::string_view name) const {
  return Utf8FromFolder(PathFromUtf8(app_dir_) / PathFromUtf8(name));
}

std::string TSuiteContext::DataFilePath(std::string_view file_name) const {
  return Utf8FromPath(PathFromUtf8(app_dir_) / "data" / PathFromUtf8(file_name));
}

SuiteJson TSuiteContext::ReadDataFile(const SuiteLock& /*held*/, std::string_view file_name,
                                      const SuiteJson& fallback) const {
  std::string bytes;
  if (!backup::ReadFileBytes(DataFilePath(file_name), bytes)) return fallback;
  // Parsing with exceptions off turns bad JSON into a discarded value instead of throwing.
  SuiteJson value = SuiteJson::parse(bytes, nullptr, false);
  // For example, a file holding an array read with an object fallback returns the fallback.
  if (value.is_discarded() || value.type() != fallback.type()) return fallback;
  return value;
}

void TSuiteContext::WriteDataFile(const SuiteLock& /*held*/, std::string_view file_name,
                                  const SuiteJson& value) const {
  std::error_code ignored;
  fs::create_directories(PathFromUtf8(DataFolder()), ignored);
  // Bytes that are not valid UTF-8 are replaced, so dumping does not throw on them.
  const std::string text = value.dump(2, ' ', false, SuiteJson::error_handler_t::replace);
  WriteTextFile(PathFromUtf8(DataFilePath(file_name)), {text}, LineEnding::kLf).ThrowIfFailed();
}

void TSuiteContext::SetProgramLog(ProgramLog* log) {
  // Passing nullptr goes back to the context's own log.
  log_ = log != nullptr ? log : own_log_.get();
}

void TSuiteContext::LogEvent(std::string_view event) {
  log_.load()->Write(event);
}

void TSuiteContext::AddTickStep(std::string name, std::function<void()> step) {
  tick_steps_.push_back({std::move(name), std::move(step)});
}

void TSuiteContext::AddCycleStep(std::string name, std::function<void()> step) {
  cycle_steps_.push_back({std::move(name), std::move(step)});
}

void TSuiteContext::StartScheduler() {
  // While the scheduler runs, a second call does nothing.
  if (!scheduler_.joinable()) scheduler_ = std::thread([this] { SchedulerBody(); });
}

void TSuiteContext::RunCycleSoon() {
  RunInBackground([this] {
    // If termination comes during the delay, no cycle runs.
    if (WaitForTermination(timing_.first_cycle_delay)) return;
    RunCycle();
  });
}

void TSuiteContext::RunInBackground(std::function<void()> work) {
  std::lock_guard<std::mutex> guard(thread_mutex_);
  // Once stopping has begun, the work is dropped without being run.
  if (terminating_) return;
  background_threads_.emplace_back(std::move(work));
}

bool TSuiteContext::Terminating() {
  std::lock_guard<std::mutex> guard(thread_mutex_);
  return terminating_;
}

bool TSuiteContext::WaitForTermination(std::chrono::milliseconds how_long) {
  std::unique_lock<std::mutex> guard(thread_mutex_);
  // The predicate covers a notify that came before the wait and spurious wakeups.
  return terminate_.wait_for(guard, how_long, [this] { return terminating_; });
}

void TSuiteContext::SchedulerBody() {
  std::chrono::milliseconds elapsed{0};
  int ticks = 0;
  // Elapsed time counts wake intervals, not the time the steps take. With the defaults (wake 500
  // ms, tick 20000 ms, cycle_ticks 3), a tick comes every 40 wakes and a cycle every third tick,
  // about once a minute.
  while (!WaitForTermination(timing_.wake)) {
    elapsed += timing_.wake;
    if (elapsed < timing_.tick) continue;
    elapsed = std::chrono::milliseconds{0};
    ++ticks;
    RunTick();
    if (ticks >= timing_.cycle_ticks) {
      ticks = 0;
      RunCycle();
    }
  }
}

void TSuiteContext::RunTick() {
  ++ticks_run_;
  for (const Step& step : tick_steps_) RunStep(step);
}

void TSuiteContext::RunCycle() {
  // Cycles never overlap: one started while another runs does nothing.
  if (cycle_running_.exchange(true)) return;
  // Clears the flag on every way out of this method, so the next cycle can start.
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{cycle_running_};
  ++cycles_run_;
  for (const Step& step : cycle_steps_) RunStep(step);
}

void TSuiteContext::RunStep(const Step& step) {
  // A failing step (a data file that cannot be replaced just now) waits for
  // the next round instead of ending the schedule or the program, and the
  // steps of the other features still run.
  try {
    step.run();
  } catch (const std::exception& error) {
    LogEvent("Background step '" + step.name + "' failed: " + error.what());
  } catch (...) {
    LogEvent("Background step '" + step.name + "' failed: unknown error");
  }
}

}  // namespace orvanta
