#include "app/engine.h"

#include "api/api_thread.h"
#include "store/accounting_db.h"

namespace orvanta {

Engine::Engine(const std::string& app_dir, uint16_t port, std::function<void()> on_serve_failed) {
  store_ = std::make_unique<TAccountingDB>(app_dir + "data/" + kDatabaseFile);
  api_ = std::make_unique<TAccountingApiThread>(*store_, app_dir, port);
  api_->SetServeFailedHandler([this, on_serve_failed = std::move(on_serve_failed)] {
    serve_failed_ = true;
    if (on_serve_failed) on_serve_failed();
  });
  api_->Start();
}

Engine::~Engine() {
  Shutdown();
}

bool Engine::WaitUntilListening() {
  // Covers the first bind and the moves to higher ports; the desktop host's
  // probe covers anything slower.
  return api_->WaitUntilListening(std::chrono::milliseconds(5000));
}

uint16_t Engine::Port() const {
  return api_->Port();
}

void Engine::Shutdown() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (api_) {
    api_->Stop();
    api_->WaitFor();
    api_.reset();
  }
  store_.reset();  // commits, checkpoints (TRUNCATE) and closes the book
}

}  // namespace orvanta
