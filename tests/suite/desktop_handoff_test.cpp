// What the suite hands to the desktop: the verified update, started at most
// once as the new program, and web addresses for the browser.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/process_paths.h"
#include "platform/process_runner.h"
#include "suite/suite_fixture.h"
#include "suite/tavuni_manager.h"
#include "support/fake_program.h"
#include "support/test_system.h"

namespace orvanta {
namespace {

// What a child writes to `file`, once there is something to read. The
// child renames a finished file into place, but on Windows the renaming
// handle may still be open for a moment, refusing readers: existing is not
// yet readable. Empty when nothing can be read within `how_long`.
std::string WrittenWithin(const fs::path& file, std::chrono::milliseconds how_long) {
  const auto end = std::chrono::steady_clock::now() + how_long;
  for (;;) {
    if (std::string text = ReadFile(file); !text.empty()) return text;
    if (std::chrono::steady_clock::now() > end) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class PendingUpdaterTest : public SuiteManagerTest {
 protected:
  // A downloaded "update": a program that writes the arguments it was
  // started with to `mark` (ARGS_ECHO_TO), with a blank in its folder's name.
  fs::path WriteUpdate() {
    const fs::path update = app_dir() / "updates" / "new version" / "orvanta_1.3.0.bin";
    fs::create_directories(update.parent_path());
    fs::copy_file(ARGS_ECHO_PATH, update, fs::copy_options::overwrite_existing);
    // As downloaded: a plain file, not yet a program.
    fs::permissions(update, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::remove);
    return update;
  }
};

TEST_F(PendingUpdaterTest, NothingPendingStartsNothing) {
  EXPECT_FALSE(Manager().LaunchPendingUpdater());
}

TEST_F(PendingUpdaterTest, AnUpdateThatIsGoneStartsNothingAndIsForgotten) {
  const fs::path mark = app_dir() / "applied mark.txt";
  testing::ScopedEnvironment record("ARGS_ECHO_TO", mark.string());
  const fs::path update = WriteUpdate();
  fs::remove(update);
  Manager().SetPendingUpdate(update.string());
  EXPECT_FALSE(Manager().LaunchPendingUpdater());
  // Back only now: the path was cleared by the first call.
  WriteUpdate();
  EXPECT_FALSE(Manager().LaunchPendingUpdater());
  EXPECT_FALSE(fs::exists(mark));
}

// The update is started as the new program, told to wait for this process,
// to take the place of the running program and to start with its arguments.
TEST_F(PendingUpdaterTest, APreparedUpdateStartsOnceThroughTheShutdownStep) {
  const fs::path mark = app_dir() / "applied mark.txt";
  testing::ScopedEnvironment record("ARGS_ECHO_TO", mark.string());
  const fs::path update = WriteUpdate();
  Manager().SetPendingUpdate(update.string());
  Manager().SetRestartArguments({"--headless", "--app-dir", app_dir().string(), "--port", "19020"});
  Manager().ShutdownStep();
  std::string got = WrittenWithin(mark, std::chrono::seconds(20));
  ASSERT_FALSE(got.empty()) << "the update was not started";
  std::string expected;
  for (const std::string& argument :
       {std::string("--apply-update"), std::to_string(platform::CurrentProcessId()),
        update.string(), platform::ExecutablePath(), std::string("--headless"),
        std::string("--app-dir"), app_dir().string(), std::string("--port"), std::string("19020")})
    expected += "[" + argument + "]\n";
  std::erase(got, '\r');
  EXPECT_EQ(got, expected);
  fs::remove(mark);
  // Cleared when taken: the restart route and the shutdown step cannot both start it.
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
