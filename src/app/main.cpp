// The program's entry: prepare the process, build the engine, show the UI,
// and shut down in order when the UI closes or a signal asks us to stop.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/desktop_host.h"
#include "app/engine.h"
#include "base/file_path.h"
#include "base/program_log.h"
#include "platform/environment.h"
#include "platform/folder_lock.h"
#include "platform/folder_storage.h"
#include "platform/open_url.h"
#include "platform/process_paths.h"
#include "platform/process_setup.h"
#include "platform/program_update.h"
#include "platform/session_end.h"
#include "platform/shutdown_signal.h"

namespace {

constexpr const char* kWindowTitle =
    "Orvanta \u2014 Double-Entry General Ledger, KRA VAT, Invoicing & P&L";
constexpr int kWindowWidth = 1380;
constexpr int kWindowHeight = 860;

// Another program holds this application folder: point the user at it (its
// UI in the browser, or where it runs when headless) and leave without
// touching the book.
int ShowRunningProgram(const std::string& lock_file, const std::vector<std::string>& args) {
  using namespace orvanta;
  // It may still be binding its port; its address follows within moments.
  std::string address;
  for (int i = 0; i < 100 && address.empty(); ++i) {
    address = platform::FolderLock::ReadNote(lock_file);
    if (address.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (address.empty()) {
    std::cout << "[TavuniCode] Orvanta is already running for this folder." << std::endl;
    return 0;
  }
  std::cout << "[TavuniCode] Orvanta is already running for this folder at " << address
            << std::endl;
  if (!IsHeadlessMode(args, platform::EnvironmentValue("TAVUNI_HEADLESS").c_str()))
    platform::OpenUrl(address);
  return 0;
}

// `orvanta --apply-update PID NEW TARGET [ARGUMENTS...]`: run by the new
// program, started from the verified download as the old one closes. It
// opens no book and takes no lock; what happened goes to the program log of
// the application folder the arguments name (else the target's folder).
int ApplyUpdate(const std::vector<std::string>& args) {
  using namespace orvanta;
  platform::ProgramUpdate update;
  std::string error;
  if (!platform::ParseApplyUpdate(args, update, error)) {
    std::cerr << "orvanta: " << error << std::endl;
    return 2;
  }
  const platform::UpdateReport report = platform::ApplyProgramUpdate(update);
  const CommandLine restart = ParseCommandLine(update.restart_arguments);
  const std::filesystem::path app_path =
      restart.app_dir.empty() ? update.target.parent_path() : PathFromUtf8(restart.app_dir);
  ProgramLog log(app_path / "data" / "orvanta.log");
  switch (report.outcome) {
    case platform::UpdateOutcome::kReplaced:
      log.Write("update: " + Utf8FromPath(update.target) + " replaced by the update" +
                (report.started ? ", started" : ": " + report.detail));
      break;
    case platform::UpdateOutcome::kKeptOld:
      log.Write("update not applied: " + report.detail +
                (report.started ? "; the previous program was started again" : ""));
      break;
    case platform::UpdateOutcome::kOldStillRunning:
      log.Write("update not applied: " + report.detail);
      break;
  }
  if (!report.detail.empty()) std::cerr << "orvanta: " << report.detail << std::endl;
  return report.outcome == platform::UpdateOutcome::kReplaced && report.started ? 0 : 1;
}

// What stops the program before it serves: on standard error, and in a
// message box for a user who started it from the desktop.
int StartProblem(bool headless, const std::string& text, int code) {
  std::cerr << text << std::endl;
  if (!headless) orvanta::platform::ShowStartProblem("Orvanta", text);
  return code;
}

// A data folder whose lock means nothing across computers: a network drive,
// or a folder a sync client copies. Said on standard error, in the log, and
// in the program's notices.
void WarnAboutStorage(const std::string& data_folder, orvanta::Engine& engine,
                      orvanta::ProgramLog& log) {
  using namespace orvanta;
  const platform::FolderStorage storage = platform::DescribeFolderStorage(data_folder);
  std::string title;
  std::string body;
  if (storage.kind == platform::FolderStorage::Kind::kNetwork) {
    title = "The books are on a network drive";
    body = "Orvanta keeps its books in " + data_folder +
           ", on a network drive. Two computers can each open a book there as their own and "
           "spoil it, and a dropped connection can damage it. Keep the books on this computer's "
           "own disk; other computers can use them through this one.";
  } else if (storage.kind == platform::FolderStorage::Kind::kSynced) {
    title = "The books are in a synced folder";
    body = "Orvanta keeps its books in " + data_folder + ", inside the folder " + storage.service +
           " keeps in sync. The sync copies the book while Orvanta writes it, and two computers "
           "would each open their own copy and make conflicting copies of it. Keep the books "
           "outside synced folders, and let backups go to " +
           storage.service + " instead.";
  } else {
    return;
  }
  std::cerr << "[TavuniCode] Warning: " << body << std::endl;
  log.Write("warning: " + body);
  engine.NotifyUser(title, body);
}

int Run(const std::vector<std::string>& argv) {
  using namespace orvanta;
  const std::vector<std::string> args(argv.empty() ? argv.end() : argv.begin() + 1, argv.end());
  if (!args.empty() && args.front() == platform::kApplyUpdateSwitch) return ApplyUpdate(args);
  const CommandLine cl = ParseCommandLine(args);
  const bool headless =
      IsHeadlessMode(cl.args, platform::EnvironmentValue("TAVUNI_HEADLESS").c_str());

  // Process preparation: the socket library, the console (headless mode
  // joins the one it was started from, for its address line and Ctrl+C),
  // then the application folder as the current directory and the library
  // folder, so relative lookups (libraries, icons) resolve there.
  const platform::ProcessSetup process_setup(headless);
  if (!cl.error.empty()) {
    return StartProblem(headless,
                        "orvanta: " + cl.error +
                            "\nusage: orvanta [--headless | --headless-server | --server-only] "
                            "[--app-dir DIR] [--port N]",
                        2);
  }
  auto& shutdown = platform::ShutdownSignal::Install();
  const std::filesystem::path app_path =
      cl.app_dir.empty() ? PathFromUtf8(platform::ExecutableFolder())
                         : std::filesystem::absolute(PathFromUtf8(cl.app_dir)).lexically_normal();
  const std::string app_dir = FolderText(app_path);
  std::error_code ec;
  std::filesystem::create_directories(app_path, ec);
  platform::SetCurrentFolder(app_dir);
  platform::SetLibraryFolder(app_dir);

  // One program per book: a second start on the same folder shows the
  // running program instead of opening the book again. Any other failure to
  // take the lock (a folder the user may not write) is said as it is.
  std::filesystem::create_directories(app_path / "data", ec);
  const std::string lock_file = Utf8FromPath(app_path / "data" / "orvanta.lock");
  platform::FolderLock folder_lock(lock_file);
  switch (folder_lock.state()) {
    case platform::FolderLock::State::kHeld:
      break;
    case platform::FolderLock::State::kHeldElsewhere:
      return ShowRunningProgram(lock_file, cl.args);
    case platform::FolderLock::State::kFailed:
      return StartProblem(headless,
                          "[TavuniCode] Orvanta cannot use its data folder " +
                              Utf8FromPath(app_path / "data") + ": " + folder_lock.error() +
                              ". Start it in a folder you may write to (the installer's, or "
                              "one given with --app-dir).",
                          1);
  }
  folder_lock.WriteNote("");  // an earlier run's address is no longer true

  // Start, stop, refused starts and every 500 answer, with their detail.
  ProgramLog log(app_path / "data" / "orvanta.log");

  // A server that stops serving for good ends the program like a signal
  // would, and the exit code then says it failed.
  std::unique_ptr<Engine> started;
  try {
    started = std::make_unique<Engine>(app_dir, cl.port, log, RestartArguments(cl, app_dir),
                                       [&shutdown] { shutdown.Raise(); });
  } catch (const std::exception& e) {
    return StartProblem(headless, std::string("orvanta: ") + e.what(), 1);
  }
  Engine& engine = *started;
  if (!engine.WaitUntilListening()) {
    log.Write("start refused: no free port from " + std::to_string(cl.port) + " to " +
              std::to_string(cl.port + 15));
    engine.Shutdown();
    return StartProblem(headless,
                        "[TavuniCode] No free port from " + std::to_string(cl.port) + " to " +
                            std::to_string(cl.port + 15) + "; the engine cannot listen.",
                        1);
  }
  log.Write("start: listening on port " + std::to_string(engine.Port()) + ", application folder " +
            app_dir);
  WarnAboutStorage(Utf8FromPath(app_path / "data"), engine, log);

  // The end of the user's session closes the book before Windows ends the
  // process; a request to close (the installer's) stops it like a signal.
  std::atomic<bool> session_ended{false};
  const platform::SessionEndWatch session_end(
      [&] {
        engine.Shutdown();
        log.Write("stop: the session ended");
        session_ended = true;
        shutdown.Raise();
      },
      [&shutdown] { shutdown.Raise(); }, "Orvanta is saving your books.");

  // The embedded web view blocks the main thread inside a library that a
  // signal cannot interrupt; if the host has not returned shortly after a
  // signal, close the book from here and leave.
  std::atomic<bool> host_returned{false};
  std::thread watcher([&] {
    while (!host_returned.load()) {
      if (!shutdown.Wait(200)) continue;
      for (int i = 0; i < 30 && !host_returned.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!host_returned.load()) {
        engine.Shutdown();
        if (!session_ended)
          log.Write(engine.ServeFailed() ? "stop: the server could not listen again"
                                         : "stop: on a signal, the window left open");
        std::_Exit(engine.ServeFailed() ? 1 : 0);
      }
      return;
    }
  });

  const std::string address = "http://127.0.0.1:" + std::to_string(engine.Port()) + "/";
  folder_lock.WriteNote(address);
  DesktopHostContext ctx{app_dir, cl.args, &shutdown};
  try {
    RunDesktopHost(ctx, kWindowTitle, address, kWindowWidth, kWindowHeight);
  } catch (...) {
    host_returned = true;
    watcher.join();
    throw;  // the engine is released by its destructor on the way out
  }
  host_returned = true;
  watcher.join();
  engine.Shutdown();
  if (engine.ServeFailed()) {
    std::cerr << "[TavuniCode] The engine stopped: its server could not listen again." << std::endl;
    log.Write("stop: the server could not listen again");
    return 1;
  }
  if (!session_ended) log.Write("stop");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(orvanta::platform::CommandLineArguments(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "orvanta: " << e.what() << std::endl;
    return 1;
  }
}
