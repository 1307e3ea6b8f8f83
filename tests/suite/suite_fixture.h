// A suite manager in a temporary application folder, called the way the
// API thread calls it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "suite/tavuni_manager.h"
#include "support/test_support.h"

namespace orvanta {

namespace fs = std::filesystem;

struct Reply {
  bool handled = false;
  int status = 0;
  std::string content_type;
  std::string body;
  SuiteJson Json() const { return SuiteJson::parse(body); }
};

inline void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SuiteManagerTest : public ::testing::Test {
 protected:
  SuiteManagerTest() { fs::create_directories(app_dir()); }

  fs::path app_dir() const { return root_.path() / "app"; }

  TTavuniManager& Manager() {
    if (!manager_)
      manager_ =
          std::make_unique<TTavuniManager>(" ORVANTA ", " Orvanta ", app_dir().string(), 19017);
    return *manager_;
  }

  Reply Call(const std::string& method, const std::string& path, const std::string& query = "",
             const std::string& body = "", const TSuiteCaller& caller = {"127.0.0.1", ""}) {
    Reply reply;
    reply.handled = Manager().HandleSuiteRequest(method, path, query, body, caller,
                                                 reply.content_type, reply.body, reply.status);
    return reply;
  }

  testing::TempDir root_;
  std::unique_ptr<TTavuniManager> manager_;
};

}  // namespace orvanta
