// The engine the main sequence builds and tears down: the accounting store
// and the API server thread, in that order of creation and the reverse order
// of release (server stopped, threads joined, then the store committed,
// checkpointed and closed).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvanta {

class ProgramLog;
class TAccountingDB;
class TAccountingApiThread;
class TTavuniManager;

class Engine {
 public:
  // Opens (or creates) the book in data/ below `app_dir` (the application
  // folder, UTF-8, ending in the system's separator) and starts the server on
  // the first free port from `port` up; the server logs its failures to `log`,
  // which must outlive the engine. When the book cannot be opened (a newer
  // book, a damaged or locked file) the start is refused: the detail goes to
  // `log` and the exception thrown says what failed in the user's words.
  // `on_serve_failed` runs (on the server's thread) when the server stopped
  // serving on its own and could not listen again. `restart_arguments` are
  // what the program started in this one's place after an update is given.
  Engine(const std::string& app_dir, uint16_t port, ProgramLog& log,
         std::vector<std::string> restart_arguments = {},
         std::function<void()> on_serve_failed = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Waits (briefly) for the first bind; false when no port could be bound.
  bool WaitUntilListening();
  uint16_t Port() const;
  // True once the server has failed for good (see the constructor).
  bool ServeFailed() const { return serve_failed_.load(); }
  // The ordered shutdown. Any thread; runs once.
  void Shutdown();
  // Adds a notice to the program's notice list (the bell) and shows it on
  // the desktop, without waiting for the desktop. Before Shutdown only.
  void NotifyUser(const std::string& title, const std::string& body);

  static constexpr const char* kDatabaseFile = "orvanta_books.sqlite3";

 private:
  std::mutex mutex_;
  std::atomic<bool> serve_failed_{false};
  std::unique_ptr<TAccountingDB> store_;
  std::unique_ptr<TAccountingApiThread> api_;
  TTavuniManager* suite_ = nullptr;  // owned by api_
};

}  // namespace orvanta
