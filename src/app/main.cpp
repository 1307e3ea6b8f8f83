// The program's entry: prepare the process, build the engine, show the UI,
// and shut down in order when the UI closes or a signal asks us to stop.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/desktop_host.h"
#include "app/engine.h"
#include "base/file_path.h"
#include "base/program_log.h"
#include "platform/folder_lock.h"
#include "platform/open_url.h"
#include "platform/process_paths.h"
#include "platform/process_setup.h"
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
  if (!IsHeadlessMode(args, std::getenv("TAVUNI_HEADLESS"))) platform::OpenUrl(address);
  return 0;
}

int Run(const std::vector<std::string>& argv) {
  using namespace orvanta;
  const CommandLine cl = ParseCommandLine(
      std::vector<std::string>(argv.empty() ? argv.end() : argv.begin() + 1, argv.end()));
  if (!cl.error.empty()) {
    std::cerr << "orvanta: " << cl.error << "\n"
              << "usage: orvanta [--headless | --headless-server | --server-only] "
                 "[--app-dir DIR] [--port N]\n";
    return 2;
  }

  // Process preparation: the socket library, the console (headless mode
  // keeps it, for its address line and Ctrl+C), then the application folder
  // as the current directory and the library folder, so relative lookups
  // (libraries, icons) resolve there.
  const platform::ProcessSetup process_setup(
      IsHeadlessMode(cl.args, std::getenv("TAVUNI_HEADLESS")));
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
  // running program instead of opening the book again.
  std::filesystem::create_directories(app_path / "data", ec);
  const std::string lock_file = Utf8FromPath(app_path / "data" / "orvanta.lock");
  platform::FolderLock folder_lock(lock_file);
  if (!folder_lock.held()) return ShowRunningProgram(lock_file, cl.args);
  folder_lock.WriteNote("");  // an earlier run's address is no longer true

  // Start, stop, refused starts and every 500 answer, with their detail.
  ProgramLog log(app_path / "data" / "orvanta.log");

  // A server that stops serving for good ends the program like a signal
  // would, and the exit code then says it failed.
  Engine engine(app_dir, cl.port, log, [&shutdown] { shutdown.Raise(); });
  if (!engine.WaitUntilListening()) {
    std::cerr << "[TavuniCode] No free port from " << cl.port << " to " << cl.port + 15
              << "; the engine cannot listen." << std::endl;
    log.Write("start refused: no free port from " + std::to_string(cl.port) + " to " +
              std::to_string(cl.port + 15));
    engine.Shutdown();
    return 1;
  }
  log.Write("start: listening on port " + std::to_string(engine.Port()) + ", application folder " +
            app_dir);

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
  log.Write("stop");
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
