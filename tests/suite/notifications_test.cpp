// Notices: the notification list (newest first, at most 25, written whether
// or not desktop notices are on) and the desktop part, through a stand-in
// notify-send where the system runs one.
#include <gtest/gtest.h>

#include <string>

#include "suite/suite_fixture.h"
#include "suite/tavuni_manager.h"
#include "support/fake_program.h"

namespace orvanta {
namespace {

// All helpers work on files under the app's data directory; LogFile is only readable after a
// Notify call or the notify route has written it.
class NotificationsTest : public SuiteManagerTest {
 protected:
  fs::path LogFile() const { return app_dir() / "data" / "tavuni_notifications.json"; }
  SuiteJson Log() const { return SuiteJson::parse(ReadFile(LogFile())); }
  // Overwrites the whole integrations settings file with a record that holds only
  // notificationsEnabled, so any other saved setting is gone for the rest of the test.
  void SetDesktopNotices(bool enabled) {
    WriteFile(app_dir() / "data" / "tavuni_integrations.json",
              std::string("{\"notificationsEnabled\":") + (enabled ? "true" : "false") + "}");
  }
  // The desktop part runs a real helper program: notify-send, replaced by a
  // stand-in, where the system can (the toast script's text is tested in the
  // platform tests).
};

TEST_F(NotificationsTest, TheListKeepsTheNewest25NewestFirstIndented) {
  SetDesktopNotices(false);
  // Twenty-six notices against a cap of 25. Notify returns false each time because desktop notices
  // are off, yet every notice is still logged. The padded titles also check that titles are
  // trimmed.
  for (int i = 1; i <= 26; ++i)
    EXPECT_FALSE(Manager().Notify(" Notice " + std::to_string(i) + " ", "Body", false, "backup"));
  const SuiteJson log = Log();
  ASSERT_EQ(log.size(), 25u);
  EXPECT_EQ(log.front()["title"], "Notice 26");
  // Newest first: the front holds notice 26 and the back holds notice 2, so notice 1 is the one
  // that dropped off.
  EXPECT_EQ(log.back()["title"], "Notice 2") << "the 26th notice drops the oldest";
  const SuiteJson& entry = log.front();
  std::vector<std::string> keys;
  for (const auto& [key, value] : entry.items()) keys.push_back(key);
  // Collecting the keys in iteration order checks both which members an entry has and the order
  // they are written in.
  EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "title", "body", "kind"}));
  EXPECT_EQ(entry["kind"], "backup");
  const std::string stamp = entry["createdAt"];
  // The stamp is 19 characters long, with '-' at index 4, a space at 10 and ':' at 13. That fits a
  // date, a space, then a time.
  ASSERT_EQ(stamp.size(), 19u);
  EXPECT_EQ(stamp[4], '-');
  EXPECT_EQ(stamp[10], ' ');
  EXPECT_EQ(stamp[13], ':');
  // The raw file must be indented with two spaces; it is not enough for it to parse.
  EXPECT_TRUE(ReadFile(LogFile()).starts_with("[\n  {\n    \"createdAt\": "));
  // The info answer carries the same list.
  EXPECT_EQ(Call("GET", "/api/tavuni/info").Json()["notifications"], log);
}

TEST_F(NotificationsTest, ABrokenListStartsAfresh) {
  SetDesktopNotices(false);
  // The file holds valid JSON, but as an object rather than an array it counts as broken, so the
  // next Notify replaces it with a one-entry list.
  WriteFile(LogFile(), "{\"not\":\"a list\"}");
  Manager().Notify("T", "B", false, "info");
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(NotificationsTest, RouteWithABlankBodyLogsNothing) {
  SetDesktopNotices(false);
  // A body of only spaces and a tab counts as blank. The route still answers 200 with osDelivered
  // false, but no log file is created.
  const Reply reply = Call("POST", "/api/tavuni/notify", "", R"({"title":"T","body":"  \t "})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(
      reply.body,
      R"({"ok":true,"osDelivered":false,"message":"Notification logged in app alert center."})");
  EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(NotificationsTest, RouteDefaultsAndTrimsItsTexts) {
  SetDesktopNotices(false);
  // Members of another type count as absent.
  EXPECT_EQ(Call("POST", "/api/tavuni/notify", "", R"({"title":7,"force":"yes"})").status, 200);
  EXPECT_EQ(Call("POST", "/api/tavuni/notify", "",
                 R"({"title":"  Owner's book ","body":" Saved ","kind":" update "})")
                .status,
            200);
  // log[0] is the second call, because the list is newest first.
  const SuiteJson log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["title"], "Owner's book");
  EXPECT_EQ(log[0]["body"], "Saved");
  EXPECT_EQ(log[0]["kind"], "update");
  EXPECT_EQ(log[1]["title"], "Orvanta");
  EXPECT_EQ(log[1]["body"], "Desktop & mobile notification channel active.");
  EXPECT_EQ(log[1]["kind"], "info");
}

TEST_F(NotificationsTest, DisabledNoticesAreLoggedButNotShownUnlessForced) {
  // Skipped rather than failed where a fake notify-send cannot be put in place.
  if (const std::string why = testing::FakeProgramUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  SetDesktopNotices(false);
  {
    testing::FakeProgram notifier("notify-send");
    const Reply reply = Call("POST", "/api/tavuni/notify", "", R"({"body":"Quiet"})");
    EXPECT_EQ(
        reply.body,
        R"({"ok":true,"osDelivered":false,"message":"Notification logged in app alert center."})");
    EXPECT_FALSE(notifier.Ran());
  }
  testing::FakeProgram notifier("notify-send");
  // force:true sends the notice to the desktop even though notices are disabled in the settings
  // file.
  const Reply forced = Call("POST", "/api/tavuni/notify", "",
                            R"({"title":"Owner's book","body":"Loud","force":true})");
  EXPECT_EQ(
      forced.body,
      R"({"ok":true,"osDelivered":true,"message":"Notification logged and dispatched to OS notification center."})");
  // Arguments are recorded one per line: the app-name option, then "--" to end the options, then
  // the title and the body.
  EXPECT_EQ(notifier.Arguments(), "--app-name=Orvanta\n--\nOwner's book\nLoud\n");
  EXPECT_EQ(Log().size(), 2u);
}

TEST_F(NotificationsTest, EnabledByDefaultAndAFailedDesktopKeepsTheEntry) {
  if (const std::string why = testing::FakeProgramUnavailableReason(); !why.empty())
    GTEST_SKIP() << why;
  {
    testing::FakeProgram notifier("notify-send");
    // No integrations file is written in this test, so desktop notices count as enabled. The empty
    // title is replaced by the default, which appears as the third argument.
    EXPECT_TRUE(Manager().Notify("", "Shown", false, "info"));
    EXPECT_EQ(notifier.Arguments(), "--app-name=Orvanta\n--\nOrvanta\nShown\n");
  }
  // With 1 passed to this FakeProgram, Notify returns false even though the program ran.
  testing::FakeProgram failing("notify-send", 1);
  EXPECT_FALSE(Manager().Notify("T", "Not shown", false, "info"));
  EXPECT_TRUE(failing.Ran());
  // The failed desktop run still leaves its entry at the front of the log.
  EXPECT_EQ(Log().size(), 2u);
  EXPECT_EQ(Log()[0]["body"], "Not shown");
}

}  // namespace
}  // namespace orvanta
