// A suite manager in a temporary application folder, called the way the
// API thread calls it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "suite/tavuni_manager.h"
#include "support/test_support.h"

namespace orvanta {

namespace fs = std::filesystem;

// Holds what HandleSuiteRequest writes back through its out-parameters; handled is false when the
// manager did not take the path, and Json() parses the body.
struct Reply {
  bool handled = false;
  int status = 0;
  std::string content_type;
  std::string body;
  SuiteJson Json() const { return SuiteJson::parse(body); }
};

// Creates any missing parent folders first, so tests can place files deep under the app folder.
inline void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The staff sessions' clock, moved on by the test: sessions and sign-in
// lock-outs end without waiting.
class SteadyTestClock {
 public:
  // The returned function reads offset_ each time it is called, so Advance moves every session
  // already started; it captures this, so the clock must outlive the manager.
  TStaffSessions::ClockSource Source() {
    return [this] { return start_ + std::chrono::seconds(offset_.load()); };
  }
  void Advance(std::chrono::seconds by) { offset_ += by.count(); }

 private:
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> offset_{0};
};

class SuiteManagerTest : public ::testing::Test {
 protected:
  SuiteManagerTest() { fs::create_directories(app_dir()); }

  fs::path app_dir() const { return root_.path() / "app"; }

  // Built on first use, so a test can write files into app_dir before the manager reads them.
  TTavuniManager& Manager() {
    if (!manager_)
      manager_ = std::make_unique<TTavuniManager>(" ORVANTA ", " Orvanta ", app_dir().string(),
                                                  19017, TSuiteTiming{}, clock_.Source());
    return *manager_;
  }

  Reply Call(const std::string& method, const std::string& path, const std::string& query = "",
             const std::string& body = "", const TSuiteCaller& caller = {"127.0.0.1", ""}) {
    Reply reply;
    // A copy is handed over, leaving the test's caller unchanged.
    TSuiteCaller asking = caller;
    reply.handled = Manager().HandleSuiteRequest(method, path, query, body, asking,
                                                 reply.content_type, reply.body, reply.status);
    return reply;
  }

  // What the server does before any body is read.
  TAdmission Admit(const std::string& method, const std::string& path, const TSuiteCaller& caller,
                   const std::string& query = "") {
    return Manager().AdmitRequest(method, path, query, caller, kSmallBodyLimit);
  }

  // Declared before manager_, so the clock and the temporary folder are destroyed after the
  // manager that uses them.
  SteadyTestClock clock_;
  testing::TempDir root_;
  std::unique_ptr<TTavuniManager> manager_;
};

}  // namespace orvanta
