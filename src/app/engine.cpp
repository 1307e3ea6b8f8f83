#include "app/engine.h"

#include <stdexcept>

#include "api/api_thread.h"
#include "base/file_path.h"
#include "base/program_log.h"
#include "platform/environment.h"
#include "platform/firewall.h"
#include "store/accounting_db.h"
#include "suite/tavuni_manager.h"

namespace orvanta {

Engine::Engine(const std::string& app_dir, uint16_t port, ProgramLog& log,
               std::vector<std::string> restart_arguments, std::function<void()> on_serve_failed) {
  const std::string book = Utf8FromPath(PathFromUtf8(app_dir) / "data" / kDatabaseFile);
  try {
    store_ = std::make_unique<TAccountingDB>(book);
  } catch (const DbError& e) {
    log.Write("start refused: " + book + ": " + e.what());
    throw std::runtime_error(e.PlainMessage() + " Book file: " + book);
  } catch (const std::exception& e) {
    // A book from a newer program, a data folder that cannot be created.
    log.Write("start refused: " + book + ": " + e.what());
    throw;
  }
  api_ = std::make_unique<TAccountingApiThread>(*store_, app_dir, port);
  api_->SetProgramLog(&log);
  api_->SetServeFailedHandler([this, on_serve_failed = std::move(on_serve_failed)] {
    serve_failed_ = true;
    if (on_serve_failed) on_serve_failed();
  });
  auto suite = std::make_unique<TTavuniManager>("orvanta", "Orvanta", app_dir, port);
  TTavuniManager& manager = *suite;
  manager.SetProgramLog(&log);
  manager.SetRestartArguments(std::move(restart_arguments));
  // Sharing the books asks the system's firewall to let the network in, once.
  // The screens' own tests give the answer a user would
  // (ORVANTA_TEST_FIREWALL=refused) instead of the system.
  manager.SetFirewallStep(
      [name = manager.AppName(),
       test_answer = platform::EnvironmentValue("ORVANTA_TEST_FIREWALL")](std::string& detail) {
        if (!test_answer.empty()) return test_answer;
        return std::string(
            platform::FirewallOutcomeName(platform::AllowOnPrivateNetworks(name, detail)));
      });
  suite_ = &manager;
  api_->SetSuiteHandler(std::move(suite));
  manager.StartBackgroundThread();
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

void Engine::NotifyUser(const std::string& title, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (suite_ != nullptr) suite_->NotifyInBackground(title, body, "warning");
}

void Engine::Shutdown() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (api_) {
    api_->Stop();
    api_->WaitFor();
    suite_ = nullptr;
    api_.reset();
  }
  store_.reset();  // commits, checkpoints (TRUNCATE) and closes the book
}

}  // namespace orvanta
