#include "api/api_thread.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "api/connection_server.h"
#include "api/json_answer.h"
#include "api/origin_guard.h"
#include "base/file_path.h"
#include "base/peer_address.h"
#include "base/program_log.h"
#include "platform/environment.h"
#include "platform/lan_address.h"
#include "platform/process_paths.h"
#include "store/accounting_db.h"
#include "store/book_restore.h"
#include "suite/suite_hook.h"

namespace orvanta {

namespace {

// The server this computer's own browser reaches; the network's servers
// come and go with sharing (ListenOnNetwork).
constexpr const char* kLoopbackAddress = "127.0.0.1";

constexpr const char* kTooLargeMessage = "The request is too large.";
constexpr const char* kTooSlowMessage = "The request took too long to arrive.";

// Time for a whole body to arrive: a small one, and an upload over a slow
// network.
constexpr std::chrono::seconds kBodyDeadline{60};
constexpr std::chrono::seconds kUploadDeadline{600};

// The body limit the admission found for the request this worker serves
// (admission and body reading run on the same worker, one after the other).
thread_local std::size_t t_body_limit = kSmallBodyLimit;

// Answers for what the server refuses before any handler runs (a malformed
// request line, an address longer than the server reads, a body declared
// larger than the limit) and for exceptions that escape the handlers.
std::string TransportErrorMessage(int status) {
  switch (status) {
    case 413:
      return kTooLargeMessage;
    case 414:
      return "The request address is too long.";
    case 404:
      return kNotAvailableMessage;
    case 400:
      return "The request could not be understood.";
    default:
      return "The request could not be processed.";
  }
}

}  // namespace

void TAccountingApiThread::ReportServerFault(const std::string& message) const {
  std::cerr << "[TavuniCode] " << message << std::endl;
  if (log_ != nullptr) log_->Write("server: " + message);
}

// A server on one of this computer's network addresses, on a thread of its own.
struct TAccountingApiThread::NetworkListener {
  std::string address;
  std::unique_ptr<ConnectionServer> server;
  std::atomic<bool> done{false};
  std::thread thread;
};

TAccountingApiThread::TAccountingApiThread(TAccountingDB& store, const std::string& app_dir,
                                           uint16_t port)
    : store_(store),
      app_dir_(Utf8FromFolder(PathFromUtf8(app_dir))),
      port_(port),
      host_name_(platform::HostName()),
      ui_files_(TUiFiles::UiFolderFor(app_dir, platform::ExecutableFolder())) {
  // The screens' own tests see long work part-way whatever the machine's
  // speed (progress.h).
  progress_.HoldPartWayUntilSeen(platform::EnvironmentValue("ORVANTA_TEST_PROGRESS_HOLD") == "1");
}

void TAccountingApiThread::SetSuiteHandler(std::unique_ptr<TSuiteRequestHandler> suite) {
  suite_ = std::move(suite);
  if (!suite_) return;
  TSuiteBookAccess access;
  access.book_path = store_.db_path();
  access.prepare_restore = [](const std::string& staged, const std::string& book,
                              std::string& error) {
    switch (PrepareBookForRestore(staged, book, error)) {
      case StagedBookOutcome::kReady:
        return TStagedBookOutcome::kReady;
      case StagedBookOutcome::kRefused:
        return TStagedBookOutcome::kRefused;
      case StagedBookOutcome::kFailed:
        break;
    }
    return TStagedBookOutcome::kFailed;
  };
  access.progress = &progress_;
  access.listen_on_network = [this](bool on, std::string& error) {
    return ListenOnNetwork(on, error);
  };
  access.record_audit = [this](const TAuditNote& note) {
    std::lock_guard<std::mutex> lock(api_lock_);
    RecordAudit(note);
  };
  suite_->AttachBook(access);
}

TAccountingApiThread::~TAccountingApiThread() {
  Stop();
  WaitFor();
  // The suite's shutdown step (a prepared update starts) runs once no request
  // can reach the suite any more.
  if (suite_) suite_->ShutdownStep();
}

std::unique_ptr<ConnectionServer> TAccountingApiThread::NewServer() {
  auto server = std::make_unique<ConnectionServer>();
  server->set_payload_max_length(kMaxRequestBody);
  // Every answer, refusals included: no other site may frame the UI or make
  // a browser guess a file's type.
  server->set_default_headers({{"X-Frame-Options", "DENY"},
                               {"Content-Security-Policy", "frame-ancestors 'none'"},
                               {"X-Content-Type-Options", "nosniff"}});
  // Before anything of the request but its head is read: another machine
  // the books are not shared with, an owner's route from elsewhere, an
  // upload without the right.
  server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return Admit(req, res) ? httplib::Server::HandlerResponse::Unhandled
                           : httplib::Server::HandlerResponse::Handled;
  });
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    HandleRequest(req, res);
  };
  // Methods that carry a body read it through HandleRequestWithBody, which
  // bounds it for every transfer form (the server's own limit covers only a
  // declared Content-Length, not chunked bodies).
  const httplib::Server::HandlerWithContentReader body_handler =
      [this](const httplib::Request& req, httplib::Response& res,
             const httplib::ContentReader& read_body) {
        HandleRequestWithBody(req, res, read_body);
      };
  // One callback for every method and path; routing is ours (router.cpp).
  server->Get(".*", handler);
  server->Options(".*", handler);
  server->Post(".*", body_handler);
  server->Put(".*", body_handler);
  server->Patch(".*", body_handler);
  server->Delete(".*", body_handler);
  // What the server answers on its own becomes a JSON answer too; answers
  // our handlers made are left alone.
  server->set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        SendJson(ErrorJson(TransportErrorMessage(res.status)), res.status, res);
        return httplib::Server::HandlerResponse::Handled;
      }));
  // HandleRequest catches everything from the accounting side; this covers
  // the suite step, which runs outside that error handling.
  server->set_exception_handler(
      [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        std::string message = TransportErrorMessage(500);
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          message = e.what();
        } catch (...) {
        }
        LogFailure(req, message);
        SendJson(ErrorJson(message), 500, res);
      });
  return server;
}

void TAccountingApiThread::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Execute(); });
}

void TAccountingApiThread::Execute() {
  const uint16_t first_port = port_.load();
  bool restarting = false;
  for (;;) {
    const bool served = BindAndServe();
    {
      std::lock_guard<std::mutex> lock(server_mutex_);
      if (stopping_) break;
    }
    if (!served) {
      // No port at all: at start the owner sees it through WaitUntilListening;
      // after a failed serve call it must be told.
      if (restarting) {
        ReportServerFault("The server could not listen again on ports " +
                          std::to_string(first_port) + " to " + std::to_string(port_.load() - 1) +
                          ".");
        serve_failed_ = true;
        if (on_serve_failed_) on_serve_failed_();
      }
      break;
    }
    // The serve call returned although nobody asked it to stop (its listening
    // socket failed): bind again as at start, from the first port.
    ReportServerFault("The server stopped serving on port " + std::to_string(port_.load()) +
                      "; listening again.");
    port_ = first_port;
    restarting = true;
  }
  std::lock_guard<std::mutex> lock(server_mutex_);
  finished_ = true;
  state_changed_.notify_all();
}

bool TAccountingApiThread::BindAndServe() {
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    ConnectionServer* server = nullptr;
    {
      std::lock_guard<std::mutex> lock(server_mutex_);
      if (stopping_) return false;
      server_ = NewServer();
      server = server_.get();
    }
    if (server->bind_to_port(kLoopbackAddress, port_.load())) {
      server->WidenListenQueue();
      if (suite_) suite_->ServingOn(port_.load());
      listening_ = true;
      state_changed_.notify_all();
      server->listen_after_bind();  // serves until Stop(), or until it fails
      listening_ = false;
      return true;
    }
    if (port_.load() == UINT16_MAX) break;  // there is no port past it to move to
    port_ = static_cast<uint16_t>(port_.load() + 1);
  }
  return false;
}

void TAccountingApiThread::Stop() {
  {
    std::lock_guard<std::mutex> lock(server_mutex_);
    stopping_ = true;
    if (server_) server_->stop();
  }
  std::lock_guard<std::mutex> lock(network_mutex_);
  network_closed_ = true;
  for (const auto& listener : network_) listener->server->stop();
}

void TAccountingApiThread::StopNetworkListener(NetworkListener& listener) {
  // A stop that comes before the serve call has started finds nothing to
  // stop: ask again until the thread is done.
  while (!listener.done.load()) {
    listener.server->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  listener.thread.join();
}

bool TAccountingApiThread::ListenOnNetwork(bool on, std::string& error) {
  error.clear();
  std::vector<std::string> wanted;
  if (on) {
    for (std::string& address : platform::InterfaceIpv4Addresses())
      if (!IsLoopbackAddress(address) &&
          std::find(wanted.begin(), wanted.end(), address) == wanted.end())
        wanted.push_back(std::move(address));
  }
  std::lock_guard<std::mutex> lock(network_mutex_);
  if (network_closed_) return !on;
  // Never waits: callers may hold the suite's lock, which a request still
  // running on a dropped server may be waiting for. A dropped server stops
  // taking connections at once and is joined once its serve call returned.
  for (auto it = retired_.begin(); it != retired_.end();) {
    if ((*it)->done.load()) {
      (*it)->thread.join();
      it = retired_.erase(it);
    } else {
      (*it)->server->stop();  // again, for one stopped before it began serving
      ++it;
    }
  }
  for (auto it = network_.begin(); it != network_.end();) {
    if (std::find(wanted.begin(), wanted.end(), (*it)->address) == wanted.end()) {
      (*it)->server->stop();
      retired_.push_back(std::move(*it));
      it = network_.erase(it);
    } else {
      ++it;
    }
  }
  for (const std::string& address : wanted) {
    if (std::any_of(network_.begin(), network_.end(),
                    [&](const auto& listener) { return listener->address == address; }))
      continue;
    auto listener = std::make_unique<NetworkListener>();
    listener->address = address;
    listener->server = NewServer();
    if (!listener->server->bind_to_port(address, port_.load())) {
      if (!error.empty()) error += " ";
      error += "This computer could not listen at " + address + " port " +
               std::to_string(port_.load()) + ".";
      continue;
    }
    listener->server->WidenListenQueue();
    NetworkListener* serving = listener.get();
    listener->thread = std::thread([serving] {
      serving->server->listen_after_bind();
      serving->done = true;
    });
    network_.push_back(std::move(listener));
  }
  if (!error.empty()) ReportServerFault(error);
  // Sharing works when at least one address listens, or when there is no
  // network to listen on yet (the suite's background cycle adds it later).
  return !on || wanted.empty() || !network_.empty();
}

void TAccountingApiThread::WaitFor() {
  std::vector<std::unique_ptr<NetworkListener>> network;
  {
    std::lock_guard<std::mutex> lock(network_mutex_);
    network.swap(network_);
    for (auto& listener : retired_) network.push_back(std::move(listener));
    retired_.clear();
  }
  for (const auto& listener : network) StopNetworkListener(*listener);
  if (!thread_.joinable()) return;
  {
    // A Stop() that came between a successful bind and the start of serving
    // finds nothing running to stop; keep asking until the thread is done.
    std::unique_lock<std::mutex> lock(server_mutex_);
    while (!finished_) {
      if (stopping_ && server_) server_->stop();
      state_changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
  }
  thread_.join();
}

bool TAccountingApiThread::WaitUntilListening(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(server_mutex_);
  state_changed_.wait_for(lock, timeout, [this] { return listening_.load() || finished_; });
  return listening_.load();
}

bool TAccountingApiThread::Admit(const httplib::Request& req, httplib::Response& res) {
  t_body_limit = BodyLimitOf(req);
  if (!suite_) {
    // Without the suite there is no staff sign-in: other machines are
    // strangers.
    if (IsLoopbackAddress(req.remote_addr)) return true;
    SendJson(ErrorJson(kNotSharedMessage), 403, res);
    return false;
  }
  TAdmission admission =
      suite_->AdmitRequest(req.method, req.path, RawQuery(req), CallerOf(req), t_body_limit);
  if (admission.refusal) {
    res.status = admission.refusal->status;
    res.set_header("Cache-Control", "no-cache");
    res.set_content(std::move(admission.refusal->body), admission.refusal->content_type);
    return false;
  }
  t_body_limit = admission.body_limit;
  return true;
}

bool TAccountingApiThread::PassesOriginGuard(const httplib::Request& req) const {
  const auto header = [&req](const char* name) -> std::optional<std::string> {
    if (!req.has_header(name)) return std::nullopt;
    return req.get_header_value(name);
  };
  return IsSameSiteRequest(header("Origin"), header("Host"), host_name_);
}

void TAccountingApiThread::HandleRequestWithBody(const httplib::Request& req,
                                                 httplib::Response& res,
                                                 const httplib::ContentReader& read_body) {
  // A refused request's body is never read.
  if (!PassesOriginGuard(req)) {
    SendJson(ErrorJson(kCrossSiteMessage), 403, res);
    return;
  }
  // No route takes form uploads; the server's form reader would need
  // callbacks of its own.
  if (req.is_multipart_form_data()) {
    SendJson(ErrorJson("Form uploads are not accepted; send JSON."), 415, res);
    return;
  }
  // A request says how long its body is (Content-Length) or sends it in
  // chunks; one that does neither has no body at all, as a bare
  // `curl -X POST .../api/export-reports` does. Reading on would wait for the
  // client's time-out and then refuse a valid request.
  if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
    HandleRequest(req, res);
    return;
  }
  // What this route reads at most (admission found it): 1 MiB for most,
  // more for the statement import, a restore upload and the settings' logo.
  const size_t limit = std::min(t_body_limit, kMaxRequestBody);
  std::string body;
  // A declared body over the limit is refused before a byte of it is read.
  // Room for a declared body at once: growing by doubling would hold up to
  // twice a large upload (a statement) while it arrives.
  if (req.has_header("Content-Length")) {
    const std::string declared = req.get_header_value("Content-Length");
    size_t length = 0;
    const auto [end, ec] =
        std::from_chars(declared.data(), declared.data() + declared.size(), length);
    if (ec == std::errc() && end == declared.data() + declared.size()) {
      if (length > limit) {
        SendJson(ErrorJson(kTooLargeMessage), 413, res);
        return;
      }
      body.reserve(length);
    }
  }
  // The whole body within its deadline, however slowly it trickles.
  const auto deadline = std::chrono::steady_clock::now() +
                        (limit > kSmallBodyLimit ? kUploadDeadline : kBodyDeadline);
  bool too_large = false;
  bool too_slow = false;
  const bool complete = read_body([&](const char* data, size_t length) {
    if (length > limit - body.size()) {
      too_large = true;
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      too_slow = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  // The server sets 413 itself when the declared length is over its limit
  // (it then skips the body without keeping it).
  if (too_large || res.status == 413) {
    SendJson(ErrorJson(kTooLargeMessage), 413, res);
    return;
  }
  if (too_slow) {
    SendJson(ErrorJson(kTooSlowMessage), 408, res);
    return;
  }
  if (!complete) {
    SendJson(ErrorJson("The request body could not be read."), 400, res);
    return;
  }
  httplib::Request with_body = req;
  with_body.body = std::move(body);
  HandleRequest(with_body, res);
}

void TAccountingApiThread::SendJson(const std::string& body, int status, httplib::Response& res) {
  // Replaces whatever an interrupted answer had set. "Connection: close" is
  // the server's to send (connection_server.h), once, on every answer.
  res.headers.erase("Connection");
  res.headers.erase("Cache-Control");
  res.status = status;
  res.set_header("Cache-Control", "no-cache");
  res.set_content(body, "application/json; charset=utf-8");
}

void TAccountingApiThread::ServeFile(const std::string& path, const std::string& content_type,
                                     httplib::Response& res) {
  std::error_code ec;
  const std::filesystem::path file = PathFromUtf8(path);
  std::ifstream in(file, std::ios::binary);
  if (!std::filesystem::is_regular_file(file, ec) || !in) {
    res.status = 404;
    res.set_content("Not found", "text/plain; charset=utf-8");
    return;
  }
  std::ostringstream data;
  data << in.rdbuf();
  res.status = 200;
  res.set_header("Cache-Control",
                 content_type.rfind("font/", 0) == 0 ? "public, max-age=86400" : "no-cache");
  res.set_content(data.str(), content_type);
}

}  // namespace orvanta
