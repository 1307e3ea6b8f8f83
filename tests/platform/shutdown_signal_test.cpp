// The console controller's wait, the process-wide shutdown signal and the
// controller that ends with it.
//
// The signal stays raised once raised, for the rest of the process, so the
// tests that need it quiet come first in this file (ctest also runs each
// test in a process of its own).
#include "platform/shutdown_signal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "platform/console.h"
#include "platform/controller.h"
#include "platform/support/console_fixture.h"

namespace orvanta::testing {
namespace {

using platform::ConsoleEvent;

TEST(WaitConsoleLine, ReadsLinesWithoutTheirEndsUntilInputEnds) {
  auto& shutdown = platform::ShutdownSignal::Install();
  ASSERT_FALSE(shutdown.Raised());
  FakeStdin in;
  in.Type("o\r\n\nq and more\nlast");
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

TEST(ShutdownSignal, ATerminationRequestWakesEveryWaiterAndStaysRaised) {
  auto& shutdown = platform::ShutdownSignal::Install();
  EXPECT_EQ(&shutdown, &platform::ShutdownSignal::Install());  // one per process
  EXPECT_FALSE(shutdown.Wait(20));

  FakeStdin in;  // open but silent, as at an idle console
  auto console = std::async(std::launch::async, [&] {
    std::string line;
    return platform::WaitConsoleLine(shutdown, line);
  });
  auto waiter = std::async(std::launch::async, [&] { return shutdown.Wait(-1); });
  // The controller (a window, or the console without a terminal) ends with it.
  auto controller = std::async(std::launch::async, [&] {
    platform::RunController(
        {"Books \u2014 Engine Running", "Serving.", "Open", "Save && Quit", ""}, [] {}, shutdown);
  });
  ASSERT_EQ(console.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  ASSERT_EQ(controller.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  ASSERT_TRUE(SendTerminationRequest());  // handled: the test program goes on
  ASSERT_EQ(console.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(console.get(), ConsoleEvent::kShutdown);
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(waiter.get());
  EXPECT_EQ(controller.wait_for(std::chrono::seconds(5)), std::future_status::ready);

  EXPECT_TRUE(shutdown.Raised());
  EXPECT_TRUE(shutdown.Wait(0));
  shutdown.Raise();  // raising again is harmless
  std::string line;
  EXPECT_EQ(platform::WaitConsoleLine(shutdown, line), ConsoleEvent::kShutdown);
}

}  // namespace
}  // namespace orvanta::testing
