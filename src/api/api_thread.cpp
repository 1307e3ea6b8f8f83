#include "api/api_thread.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/accounting_db.h"

namespace orvanta {

namespace {

// Large enough for an M-Pesa statement of a busy till or a backup upload;
// larger bodies are refused before they are read.
constexpr size_t kMaxRequestBody = 64u * 1024u * 1024u;

}  // namespace

TAccountingApiThread::TAccountingApiThread(TAccountingDB& store, const std::string& app_dir,
                                           uint16_t port)
    : store_(store), app_dir_(app_dir), port_(port) {
  if (app_dir_.empty() || app_dir_.back() != '/') app_dir_ += '/';
}

TAccountingApiThread::~TAccountingApiThread() {
  Stop();
  WaitFor();
}

std::unique_ptr<httplib::Server> TAccountingApiThread::NewServer() {
  auto server = std::make_unique<httplib::Server>();
  server->set_payload_max_length(kMaxRequestBody);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    HandleRequest(req, res);
  };
  // One callback for every method and path; routing is ours (router.cpp).
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Patch(".*", handler);
  server->Delete(".*", handler);
  server->Options(".*", handler);
  return server;
}

void TAccountingApiThread::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Execute(); });
}

void TAccountingApiThread::Execute() {
  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    httplib::Server* server = nullptr;
    {
      std::lock_guard<std::mutex> lock(server_mutex_);
      if (stopping_) break;
      server_ = NewServer();
      server = server_.get();
    }
    if (server->bind_to_port("0.0.0.0", port_.load())) {
      listening_ = true;
      state_changed_.notify_all();
      server->listen_after_bind();  // serves until Stop()
      listening_ = false;
      break;
    }
    port_ = static_cast<uint16_t>(port_.load() + 1);
  }
  std::lock_guard<std::mutex> lock(server_mutex_);
  finished_ = true;
  state_changed_.notify_all();
}

void TAccountingApiThread::Stop() {
  std::lock_guard<std::mutex> lock(server_mutex_);
  stopping_ = true;
  if (server_) server_->stop();
}

void TAccountingApiThread::WaitFor() {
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

void TAccountingApiThread::SendJson(const std::string& body, int status, httplib::Response& res) {
  res.status = status;
  res.set_header("Connection", "close");
  res.set_header("Cache-Control", "no-cache");
  res.set_content(body, "application/json; charset=utf-8");
}

void TAccountingApiThread::ServeFile(const std::string& path, const std::string& content_type,
                                     httplib::Response& res) {
  std::error_code ec;
  std::ifstream in(path, std::ios::binary);
  if (!std::filesystem::is_regular_file(path, ec) || !in) {
    res.status = 404;
    res.set_content("Not found", "text/plain; charset=utf-8");
    return;
  }
  std::ostringstream data;
  data << in.rdbuf();
  res.status = 200;
  res.set_header("Connection", "close");
  res.set_header("Cache-Control",
                 content_type.rfind("font/", 0) == 0 ? "public, max-age=86400" : "no-cache");
  res.set_content(data.str(), content_type);
}

}  // namespace orvanta
