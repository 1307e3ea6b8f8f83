// The console controller's wait, the controller window as the window system
// shows it, and the process-wide shutdown signal that ends them.
//
// The signal stays raised once raised, for the rest of the process, so the
// tests that need it quiet come first in this file and the test that raises
// it comes last (under Wine the whole program is one process).
#include "platform/shutdown_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/controller.h"
#include "platform/support/console_fixture.h"

namespace orvanta::testing {
namespace {

using platform::ConsoleEvent;

TEST(WaitConsoleLine, ReadsLinesWithoutTheirEndsUntilInputEnds) {
  // Install hands back the single process-wide signal; this assertion holds only because the test
  // that raises it is last in the file.
  auto& shutdown = platform::ShutdownSignal::Install();
  ASSERT_FALSE(shutdown.Raised());
  FakeStdin in;
  // Both "\r\n" and "\n" end a line, and two ends in a row give an empty line; the text after the
  // last "\n" has no end at all.
  in.Type("o\r\n\nq and more\nlast");
  // Closing the writer is what lets the unterminated "last" come out as a line and then yields
  // kEndOfInput instead of a wait.
  in.CloseWriter();
  std::string line;
  EXPECT_EQ(platform::WaitConsoleLine(shutdown, line), ConsoleEvent::kLine);
  EXPECT_EQ(line, "o");
  EXPECT_EQ(platform::WaitConsoleLine(shutdown, line), ConsoleEvent::kLine);
  EXPECT_EQ(line, "");
  EXPECT_EQ(platform::WaitConsoleLine(shutdown, line), ConsoleEvent::kLine);
  EXPECT_EQ(line, "q and more");
  EXPECT_EQ(platform::WaitConsoleLine(shutdown, line), ConsoleEvent::kLine);
  EXPECT_EQ(line, "last");  // a last line without its end still counts
  EXPECT_EQ(platform::WaitConsoleLine(shutdown, line), ConsoleEvent::kEndOfInput);
}

// The doubled ampersand is how a Windows control shows one literal '&' instead of underlining the
// next letter; the text read back from the window keeps both.
const platform::ControllerTexts kTexts{
    "Orvanta \u2014 Books \u2014 Engine Running",
    "Orvanta local database engine is active at http://127.0.0.1:19020/\r\nKeep this open.",
    "Open Application Window", "Save && Quit", ORVANTA_TEST_ICON};

// RunController blocks until the controller ends, so it runs on its own thread through std::async
// while the test looks at its window from outside.
class ControllerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = ControllerWindowUnavailableReason(); !why.empty())
      GTEST_SKIP() << why;
    running_ = std::async(std::launch::async, [this] {
      platform::RunController(
          kTexts, [this] { ++opened_; }, platform::ShutdownSignal::Install());
    });
  }
  // A future from std::async waits in its destructor for the task, so a controller still running
  // here would hang the test; closing its window ends it first.
  void TearDown() override {
    if (running_.valid() &&
        running_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      PressControllerButton(0);
      running_.wait_for(std::chrono::seconds(5));
    }
  }
  // True once RunController has returned, waiting up to five seconds for it.
  bool Ended() { return running_.wait_for(std::chrono::seconds(5)) == std::future_status::ready; }

  std::atomic<int> opened_{0};
  std::future<void> running_;
};

TEST_F(ControllerWindowTest, ShowsTheDesignedWindowAndOpensTheUiAgainOnItsFirstButton) {
  // Waits up to ten seconds for the window to exist and be visible, since the controller thread
  // creates it on its own schedule.
  const auto shown = FindControllerWindow(10000);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->frame.class_name, "TavuniEngineControllerWin");
  EXPECT_EQ(shown->frame.text, kTexts.caption);
  // The frame is in screen coordinates, and these values are the designed position and size at 96
  // dpi.
  EXPECT_EQ(shown->frame.x, 180);
  EXPECT_EQ(shown->frame.y, 180);
  EXPECT_EQ(shown->frame.width, 480);
  EXPECT_EQ(shown->frame.height, 190);
  EXPECT_FALSE(shown->resizable);
  EXPECT_FALSE(shown->maximizable);
  EXPECT_TRUE(shown->minimizable);
  EXPECT_TRUE(shown->has_icon);
  ASSERT_EQ(shown->children.size(), 3u);
  // The message has no fixed control id in the design, so its id 0 below skips the id check.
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
    if (expected[i].id != 0) {
      EXPECT_EQ(child.id, expected[i].id);
    }
    EXPECT_EQ(child.x, expected[i].x);
    EXPECT_EQ(child.y, expected[i].y);
    EXPECT_EQ(child.width, expected[i].width);
    EXPECT_EQ(child.height, expected[i].height);
  }
  // The open button is the default push button, so Enter in the window chooses it.
  EXPECT_TRUE(shown->default_button);

  PressControllerButton(platform::kControllerOpenId);
  // Polls every 20 ms for up to 250 rounds (five seconds), because the press is posted and handled
  // on the controller thread.
  for (int i = 0; i < 250 && opened_ == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(opened_, 1);
  // Opening the UI leaves the controller running; the future must still time out after 100 ms.
  EXPECT_EQ(running_.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

  PressControllerButton(platform::kControllerQuitId);
  EXPECT_TRUE(Ended());
  EXPECT_FALSE(FindControllerWindow(0).has_value());
}

TEST_F(ControllerWindowTest, EndsWhenItsWindowIsClosedAndCanBeShownAgain) {
  ASSERT_TRUE(FindControllerWindow(10000).has_value());
  PressControllerButton(0);
  // Closing the window, as opposed to pressing quit, also ends RunController and never calls the
  // open callback.
  EXPECT_TRUE(Ended());
  EXPECT_EQ(opened_, 0);
  // A second controller in the same process registers its class again.
  running_ = std::async(std::launch::async, [] {
    platform::RunController(
        kTexts, [] {}, platform::ShutdownSignal::Install());
  });
  ASSERT_TRUE(FindControllerWindow(10000).has_value());
  PressControllerButton(platform::kControllerQuitId);
  EXPECT_TRUE(Ended());
}

// On a monitor at 150 % (or when the window moves to one) the window and
// its children scale, and the message, the program's own with its address,
// is never cut off.
class ControllerDpiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = ControllerWindowUnavailableReason(); !why.empty())
      GTEST_SKIP() << why;
    // The long caption and message force the message to wrap over several lines, and the icon is
    // left empty.
    running_ = std::async(std::launch::async, [] {
      platform::RunController(
          {"Orvanta \u2014 Double-Entry General Ledger, KRA VAT, Invoicing & P&L \u2014 Engine "
           "Running",
           "Orvanta \u2014 Double-Entry General Ledger, KRA VAT, Invoicing & P&L local database "
           "engine is active at http://127.0.0.1:19017/\r\nKeep this window open while working, "
           "or install Microsoft Edge WebView2 Runtime for native single-window mode.",
           "Open Application Window", "Save && Quit", ""},
          [] {}, platform::ShutdownSignal::Install());
    });
  }
  // Presses quit so the future's destructor does not wait on a controller that is still running.
  void TearDown() override {
    if (running_.valid()) {
      PressControllerButton(platform::kControllerQuitId);
      running_.wait_for(std::chrono::seconds(5));
    }
  }
  std::future<void> running_;
};

TEST_F(ControllerDpiTest, ScalesWithTheMonitorAndNeverCutsTheMessageOff) {
  ASSERT_TRUE(FindControllerWindow(10000).has_value());
  // 144 is 150 %, 192 is 200 %, and 96 returns to 100 %, which checks that scaling back down
  // restores the design.
  for (const int dpi : {144, 192, 96}) {
    SCOPED_TRACE(dpi);
    ChangeControllerDpi(dpi);
    const auto shown = FindControllerWindow(1000);
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ(shown->children.size(), 3u);
    const ShownWindow& message = shown->children[0];
    const ShownWindow& open = shown->children[1];
    const ShownWindow& quit = shown->children[2];
    // Adding 48, half of 96, rounds to the nearest pixel: at 144 dpi, scaled(480) is (69120 + 48)
    // / 96 = 720.
    const auto scaled = [dpi](int value) { return (value * dpi + 48) / 96; };
    EXPECT_EQ(shown->frame.width, scaled(480));
    // Heights are lower bounds because the window and the message box may grow so that the wrapped
    // message fits, while widths are exact.
    EXPECT_GE(shown->frame.height, scaled(190));
    EXPECT_EQ(message.x, scaled(18));
    EXPECT_EQ(message.width, scaled(430));
    EXPECT_GE(message.height, scaled(68));
    // The height the text needs at the box's width must fit inside the box, or its last lines
    // would be cut off.
    EXPECT_LE(ControllerMessageTextHeight(), message.height) << "the message is cut off";
    // Growing the message box must push the buttons down rather than overlap them.
    EXPECT_GE(open.y, message.y + message.height);
    EXPECT_EQ(open.width, scaled(210));
    EXPECT_EQ(open.height, scaled(36));
    EXPECT_EQ(quit.x, scaled(244));
    EXPECT_EQ(quit.y, open.y);
    EXPECT_EQ(quit.width, scaled(200));
  }
}

// Runs last: once raised, the signal stays raised for the rest of the process.
TEST(ShutdownSignal, ATerminationRequestWakesEveryWaiterAndStaysRaised) {
  auto& shutdown = platform::ShutdownSignal::Install();
  // Install called again yields the same object.
  EXPECT_EQ(&shutdown, &platform::ShutdownSignal::Install());  // one per process
  // Nothing is raised yet, so a short wait comes back false.
  EXPECT_FALSE(shutdown.Wait(20));

  FakeStdin in;  // open but silent, as at an idle console
  auto console = std::async(std::launch::async, [&] {
    std::string line;
    return platform::WaitConsoleLine(shutdown, line);
  });
  // Wait(-1) is given here to a waiter that only the termination request below is expected to
  // release.
  auto waiter = std::async(std::launch::async, [&] { return shutdown.Wait(-1); });
  // The controller (a window, or the console without a terminal) ends with it.
  auto controller = std::async(std::launch::async, [&] {
    platform::RunController(
        {"Books \u2014 Engine Running", "Serving.", "Open", "Save && Quit", ""}, [] {}, shutdown);
  });
  // Confirms the console wait and the controller are both blocked, so their ending later can only
  // come from the termination request.
  ASSERT_EQ(console.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  ASSERT_EQ(controller.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  ASSERT_TRUE(SendTerminationRequest());  // handled: the test program goes on
  ASSERT_EQ(console.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The input pipe is still open and silent, so kShutdown here comes from the signal and not from
  // end of input.
  EXPECT_EQ(console.get(), ConsoleEvent::kShutdown);
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(waiter.get());
  // The controller ends with the signal even though no button was pressed.
  EXPECT_EQ(controller.wait_for(std::chrono::seconds(5)), std::future_status::ready);

  EXPECT_TRUE(shutdown.Raised());
  // Once raised, a wait of 0 returns true at once.
  EXPECT_TRUE(shutdown.Wait(0));
  shutdown.Raise();  // raising again is harmless
  std::string line;
  // Even a fresh console wait returns kShutdown at once while the signal stays raised.
  EXPECT_EQ(platform::WaitConsoleLine(shutdown, line), ConsoleEvent::kShutdown);
}

}  // namespace
}  // namespace orvanta::testing
