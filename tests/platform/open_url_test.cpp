// Handing an address to the desktop's opener: one argument, no shell.
#include "platform/open_url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/test_support.h"
#include "support/test_system.h"

namespace orvanta::testing {
namespace {

namespace fs = std::filesystem;

// Sets PATH for the life of the object.
class PathOverride : public ScopedEnvironment {
 public:
  explicit PathOverride(const std::string& path) : ScopedEnvironment("PATH", path) {}
};

class OpenUrl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = FakeUrlOpenerUnavailableReason(); !why.empty()) GTEST_SKIP() << why;
  }
};

// The opener writes its record beside it and moves it into place, so a
// record that exists is whole.
std::string ReadWhenPresent(const fs::path& file) {
  for (int i = 0; i < 2000 && !fs::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  return text.str();
}

TEST_F(OpenUrl, PassesTheAddressAsOneArgumentWithoutAShell) {
  TempDir dir;
  const fs::path opener = dir.path() / "xdg-open";
  const fs::path record = dir.path() / "opened.txt";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" > '" << record.string()
                        << ".tmp' && mv '" << record.string() << ".tmp' '" << record.string()
                        << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  const fs::path marker = dir.path() / "shell-ran";
  const std::string url = "http://127.0.0.1:19017/?a=1&b=2;touch " + marker.string() + " $(id)";
  {
    PathOverride path(dir.str() + ":/usr/bin:/bin");
    ASSERT_TRUE(platform::OpenUrl(url));
  }
  EXPECT_EQ(ReadWhenPresent(record), "1|" + url + "\n");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(OpenUrl, FalseWhenThereIsNoOpener) {
  TempDir dir;
  PathOverride path(dir.str());
  EXPECT_FALSE(platform::OpenUrl("http://127.0.0.1:19017/"));
}

}  // namespace
}  // namespace orvanta::testing
