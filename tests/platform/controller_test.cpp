// The controller window, looked at from outside as the window system shows
// it. (Its end on the shutdown signal is tested with the signal itself.)
#include "platform/controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "platform/shutdown_signal.h"
#include "platform/support/console_fixture.h"

namespace orvanta::testing {
namespace {

const platform::ControllerTexts kTexts{
    "Orvanta \u2014 Books \u2014 Engine Running",
    "Orvanta local database engine is active at http://127.0.0.1:19020/\r\nKeep this open.",
    "Open Application Window", "Save && Quit", ""};

// Runs a real controller on a second thread for each test, so the test thread can inspect its
// window and press its buttons.
class ControllerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips where no controller window can be shown, reporting the reason the helper gave.
    if (const std::string why = ControllerWindowUnavailableReason(); !why.empty())
      GTEST_SKIP() << why;
    // std::launch::async gives the controller its own thread; opened_ is atomic because the open
    // callback runs there while the test thread reads it.
    running_ = std::async(std::launch::async, [this] {
      platform::RunController(
          kTexts, [this] { ++opened_; }, platform::ShutdownSignal::Install());
    });
  }
  void TearDown() override {
    // A std::async future blocks in its destructor until its task ends, so a controller still
    // running is closed with button 0, the same press that closes the window in the second test.
    if (running_.valid() &&
        running_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      PressControllerButton(0);
      running_.wait_for(std::chrono::seconds(5));
    }
  }
  // Ready within five seconds counts as ended; a controller still running fails the check instead
  // of hanging the test.
  bool Ended() { return running_.wait_for(std::chrono::seconds(5)) == std::future_status::ready; }

  std::atomic<int> opened_{0};
  std::future<void> running_;
};

TEST_F(ControllerWindowTest, ShowsTheDesignedWindowAndOpensTheUiAgainOnItsFirstButton) {
  const auto shown = FindControllerWindow(10000);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->frame.class_name, "TavuniEngineControllerWin");
  EXPECT_EQ(shown->frame.text, kTexts.caption);
  EXPECT_EQ(shown->frame.x, 180);
  EXPECT_EQ(shown->frame.y, 180);
  // 480 by 190 is the window size that the layout test expects at 96 dpi.
  EXPECT_EQ(shown->frame.width, 480);
  EXPECT_EQ(shown->frame.height, 190);
  EXPECT_FALSE(shown->resizable);
  EXPECT_FALSE(shown->maximizable);
  EXPECT_TRUE(shown->minimizable);
  EXPECT_TRUE(shown->has_icon);  // no icon file: the program's own (or the system's) icon
  ASSERT_EQ(shown->children.size(), 3u);
  // These are the 96 dpi figures from the layout test; the message's y of 16 is (16 * 96 + 48) /
  // 96.
  const struct {
    const char* class_name;
    std::string text;
    int id, x, y, width, height;
  } expected[] = {
      {"Static", kTexts.message, 0, 18, 16, 430, 68},
      {"Button", "Open Application Window", 1001, 18, 98, 210, 36},
      {"Button", "Save && Quit", 1002, 244, 98, 200, 36},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].text);
    const ShownWindow& child = shown->children[i];
    EXPECT_EQ(child.class_name, expected[i].class_name);
    EXPECT_EQ(child.text, expected[i].text);
    // The static text is given id 0 here, which leaves its id unchecked.
    if (expected[i].id != 0) {
      EXPECT_EQ(child.id, expected[i].id);
    }
    EXPECT_EQ(child.x, expected[i].x);
    EXPECT_EQ(child.y, expected[i].y);
    EXPECT_EQ(child.width, expected[i].width);
    EXPECT_EQ(child.height, expected[i].height);
  }
  EXPECT_TRUE(shown->default_button);

  PressControllerButton(platform::kControllerOpenId);
  // The open callback runs on the controller thread, so this polls 250 times at 20 ms each, up to
  // five seconds, for it to arrive.
  for (int i = 0; i < 250 && opened_ == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(opened_, 1);
  // A timeout here shows that reopening the UI leaves the controller running.
  EXPECT_EQ(running_.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

  PressControllerButton(platform::kControllerQuitId);
  EXPECT_TRUE(Ended());
  EXPECT_FALSE(FindControllerWindow(0).has_value());
}

TEST_F(ControllerWindowTest, EndsWhenItsWindowIsClosedAndCanBeShownAgain) {
  ASSERT_TRUE(FindControllerWindow(10000).has_value());
  PressControllerButton(0);
  EXPECT_TRUE(Ended());
  // Closing the window ends the controller without calling the open callback.
  EXPECT_EQ(opened_, 0);
  // A second controller in the same process registers its class again.
  running_ = std::async(std::launch::async, [] {
    platform::RunController(
        kTexts, [] {}, platform::ShutdownSignal::Install());
  });
  // running_ now holds the second controller's future, so TearDown also ends this controller if
  // this check or a later one fails.
  ASSERT_TRUE(FindControllerWindow(10000).has_value());
  PressControllerButton(platform::kControllerQuitId);
  EXPECT_TRUE(Ended());
}

}  // namespace
}  // namespace orvanta::testing
