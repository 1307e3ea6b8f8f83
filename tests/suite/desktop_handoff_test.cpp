// What the suite hands to the desktop: the pending updater script, started
// at most once, and web addresses for the browser.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "suite/suite_fixture.h"
#include "suite/tavuni_manager.h"
#include "support/fake_program.h"
#include "support/test_system.h"

namespace orvanta {
namespace {

bool AppearsWithin(const fs::path& file, std::chrono::milliseconds how_long) {
  const auto end = std::chrono::steady_clock::now() + how_long;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class PendingUpdaterTest : public SuiteManagerTest {
 protected:
  // An updater script that leaves `mark` behind (a blank in both names).
  fs::path WriteUpdater(const fs::path& mark) {
    return testing::WriteInterpreterScript(app_dir() / "updates", "apply update",
                                           "echo applied > '" + mark.string() + "'\n",
                                           "echo applied> \"" + mark.string() + "\"\r\n")
        .file;
  }
};

TEST_F(PendingUpdaterTest, NothingPendingStartsNothing) {
  EXPECT_FALSE(Manager().LaunchPendingUpdater());
}

TEST_F(PendingUpdaterTest, AScriptThatIsGoneStartsNothingAndIsForgotten) {
  const fs::path mark = app_dir() / "applied mark.txt";
  const fs::path script = WriteUpdater(mark);
  fs::remove(script);
  Manager().SetPendingUpdaterScript(script.string());
  EXPECT_FALSE(Manager().LaunchPendingUpdater());
  // Back only now: the path was cleared by the first call.
  WriteUpdater(mark);
  EXPECT_FALSE(Manager().LaunchPendingUpdater());
  EXPECT_FALSE(fs::exists(mark));
}

TEST_F(PendingUpdaterTest, APreparedScriptRunsOnceThroughTheShutdownStep) {
  const fs::path mark = app_dir() / "applied mark.txt";
  Manager().SetPendingUpdaterScript(WriteUpdater(mark).string());
  Manager().ShutdownStep();
  EXPECT_TRUE(AppearsWithin(mark, std::chrono::seconds(20)));
  fs::remove(mark);
  // Cleared when taken: the restart route and the shutdown step cannot both run it.
  EXPECT_FALSE(Manager().LaunchPendingUpdater());
}

TEST_F(SuiteManagerTest, OpenUrlRouteRefusesWhatItMayNotOpen) {
  const std::string refused =
      R"({"ok":false,"opened":false,"error":"Invalid or unsupported browser URL."})";
  const std::string bodies[] = {"{\"url\":\"javascript:alert(1)\"}",
                                "{\"url\":\"https://x.test/$(id)\"}", "{\"url\":7}", "{}",
                                "not json"};
  for (const std::string& body : bodies) {
    const Reply reply = Call("POST", "/api/tavuni/open-url", "", body);
    EXPECT_EQ(reply.status, 422) << body;
    EXPECT_EQ(reply.body, refused) << body;
  }
}

TEST_F(SuiteManagerTest, OpenUrlRouteHandsTheTrimmedAddressToTheOpener) {
  if (const std::string why = testing::FakeUrlOpenerUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  {
    testing::FakeProgram opener("xdg-open");
    const Reply reply = Call("POST", "/api/tavuni/open-url", "",
                             R"({"url":"  HTTPS://tavuni.app/apps?a=1&b=%20|x  "})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"ok":true,"opened":true})");
    EXPECT_EQ(opener.Arguments(), "HTTPS://tavuni.app/apps?a=1&b=%20|x\n");
  }
  testing::FakeProgram opener("xdg-open");
  EXPECT_EQ(Call("POST", "/api/tavuni/open-url", "", R"({"url":"https://x.test/'a'"})").status,
            422);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(opener.Ran()) << "a refused address never reaches the opener";
}

}  // namespace
}  // namespace orvanta
