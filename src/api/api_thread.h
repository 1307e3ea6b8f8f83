// TAccountingApiThread: the local HTTP server through which the browser UI
// (and phones on the same network) reach the engine.
//
// It owns the server object, the API lock and the thread that runs the
// server's blocking serve call, moving to the next port when a bind fails
// (at most 16 ports: the one given and the 15 above it). The server listens
// on this computer's loopback address only, so nothing on the network gets an
// answer (and no firewall asks about the program) until the owner shares the
// books: the suite then has the same port served on each of the computer's
// network addresses by servers of their own (ListenOnNetwork), and stops them
// when sharing ends. Each connection is served on a worker thread, which
// calls HandleRequest; the accounting routes run under `api_lock_`, so the
// store (one connection, one transaction) serves one request at a time.
//
// Every request is first admitted, as soon as its head has arrived: the
// suite (suite_hook.h) refuses other machines while the books are not
// shared, the owner's routes from elsewhere and uploads without the right,
// and says how much body the route reads. It then passes the cross-site
// guard (origin_guard.h), the suite hook, and the router (router.cpp).
// Request bodies are read by the server thread's own reader, which refuses
// cross-site requests before reading their bodies, and bodies above the
// route's limit (1 MiB for most routes) or slower than their deadline;
// every refusal is a JSON answer, and every answer forbids framing and type
// guessing.
//
// Thread use: Start/Stop/WaitFor/Port from the owning thread; HandleRequest
// on the server's workers; Execute on the API thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/ui_files.h"
#include "base/progress.h"
#include "suite/suite_hook.h"

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

namespace orvanta {

class ConnectionServer;
class ProgramLog;
class TAccountingDB;
class TSuiteRequestHandler;

class TAccountingApiThread {
 public:
  // Nothing runs until Start(). `app_dir` is the application folder (UTF-8,
  // with or without its trailing separator); the UI files are listed from its
  // "ui" subfolder, or from the "ui" beside the program when the application
  // folder has none (ui_files.h).
  TAccountingApiThread(TAccountingDB& store, const std::string& app_dir, uint16_t port);
  // Stops the server and waits for the thread.
  ~TAccountingApiThread();
  TAccountingApiThread(const TAccountingApiThread&) = delete;
  TAccountingApiThread& operator=(const TAccountingApiThread&) = delete;

  // Attaches the suite services; call before Start(). The thread owns the
  // handler and frees it after the server has stopped. The suite is given
  // the book's file, the store's restore entry and the progress board.
  void SetSuiteHandler(std::unique_ptr<TSuiteRequestHandler> suite);
  // Where long work (imports, exports, the suite's backups and restores)
  // reports its progress; GET /api/progress reads it without the API lock.
  ProgressBoard& progress() { return progress_; }
  // Where every answer with status 500 is logged with its technical detail;
  // call before Start(). The log must outlive the thread; without one,
  // nothing is logged.
  void SetProgramLog(ProgramLog* log) { log_ = log; }
  // The server's own failures: on standard error and in the program log.
  void ReportServerFault(const std::string& message) const;

  void Start();
  // Makes the blocking serve call return. Any thread; idempotent.
  void Stop();
  // Waits for the thread to end (stopping the server again if it had not yet
  // started serving when Stop() was called).
  void WaitFor();

  // The port bound, or the last one tried (one past the last after 16
  // failures; 65535 itself when the attempts reached it).
  uint16_t Port() const { return port_.load(); }
  // Blocks until the server listens (true) or every attempt failed or the
  // timeout passed (false).
  bool WaitUntilListening(std::chrono::milliseconds timeout);
  bool IsListening() const { return listening_.load(); }

  // While `on`, serves the port on every IPv4 address of this computer's
  // network interfaces besides loopback (which is always served), adding the
  // addresses that appeared since the last call and dropping those that
  // vanished; when not, stops serving them. `error` names each address that
  // could not be bound; false when there were addresses to serve and none of
  // them could be. Any thread, never waits (the suite calls it under its
  // lock, as sharing changes and from its background cycle).
  bool ListenOnNetwork(bool on, std::string& error);

  // Called on the API thread when a serve call ended on its own and no port
  // could be bound again; the program cannot serve any more. Set before
  // Start().
  void SetServeFailedHandler(std::function<void()> handler) {
    on_serve_failed_ = std::move(handler);
  }
  bool ServeFailed() const { return serve_failed_.load(); }

  const std::string& app_dir() const { return app_dir_; }

  // The server's one request callback.
  void HandleRequest(const httplib::Request& req, httplib::Response& res);

  // Reply operations shared by every route.
  static void SendJson(const std::string& body, int status, httplib::Response& res);
  // `path` is UTF-8 text.
  static void ServeFile(const std::string& path, const std::string& content_type,
                        httplib::Response& res);

  static constexpr int kPortAttempts = 16;
  // The largest body any route reads: an M-Pesa statement of a busy till or
  // a backup upload.
  static constexpr size_t kMaxRequestBody = kUploadBodyLimit;

  // The request as the suite's gate sees it: peer, session, and the right
  // the accounting route declares; and how much body the route reads.
  static TSuiteCaller CallerOf(const httplib::Request& req);
  static std::size_t BodyLimitOf(const httplib::Request& req);
  static std::string RawQuery(const httplib::Request& req);

 private:
  void Execute();
  // The bind loop from Port() up; true once a serve call has run and returned.
  bool BindAndServe();
  std::unique_ptr<ConnectionServer> NewServer();
  // POST, PUT, PATCH, DELETE: reads the body within kMaxRequestBody, then
  // HandleRequest.
  void HandleRequestWithBody(const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& read_body);
  bool PassesOriginGuard(const httplib::Request& req) const;
  // The admission before the body: false when it answered the request.
  bool Admit(const httplib::Request& req, httplib::Response& res);
  // Sends a 500 answer with `message` and logs it with `detail`.
  void SendFailure(const httplib::Request& req, std::string_view message, std::string_view detail,
                   httplib::Response& res) const;
  void LogFailure(const httplib::Request& req, std::string_view detail) const;
  // Appends to the book's activity log under the API lock the caller holds;
  // a failure is written to the program log and the request stays done.
  void RecordAudit(const TAuditNote& note);

  TAccountingDB& store_;
  const std::string app_dir_;  // UTF-8, always ends in the system's separator
  std::atomic<uint16_t> port_;

  std::string host_name_;                        // this machine's name, for the cross-site guard
  const TUiFiles ui_files_;                      // the UI files, listed once at construction
  ProgressBoard progress_;                       // outlives the suite, which reports to it
  std::unique_ptr<TSuiteRequestHandler> suite_;  // absent until the suite attaches
  ProgramLog* log_ = nullptr;                    // not owned; may be absent

  std::mutex api_lock_;  // serialises the accounting routes

  std::mutex server_mutex_;  // guards server_ (replaced on each failed bind) and the flags below
  std::condition_variable state_changed_;
  std::unique_ptr<ConnectionServer> server_;
  bool stopping_ = false;
  bool finished_ = false;
  std::atomic<bool> listening_{false};
  std::atomic<bool> serve_failed_{false};
  std::function<void()> on_serve_failed_;
  std::thread thread_;

  // The servers on this computer's network addresses while the books are
  // shared; guarded by network_mutex_, which is never held with
  // server_mutex_.
  struct NetworkListener;
  void StopNetworkListener(NetworkListener& listener);
  std::mutex network_mutex_;
  std::vector<std::unique_ptr<NetworkListener>> network_;
  std::vector<std::unique_ptr<NetworkListener>> retired_;  // stopped, not yet joined
  bool network_closed_ = false;                            // after Stop(): no new listeners
};

}  // namespace orvanta
