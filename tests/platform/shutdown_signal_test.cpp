// The console controller's wait and the process-wide shutdown signal.
//
// The signal stays raised once raised, for the rest of the process, so the
// tests that need it quiet come first in this file (ctest also runs each
// test in a process of its own).
#include "platform/shutdown_signal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "platform/console.h"

namespace orvanta::testing {
namespace {

using platform::ConsoleEvent;

// Puts a pipe in place of standard input for the life of the object.
class FakeStdin {
 public:
  FakeStdin() {
    EXPECT_EQ(pipe(fds_), 0);
    saved_ = dup(STDIN_FILENO);
    dup2(fds_[0], STDIN_FILENO);
    close(fds_[0]);
  }
  ~FakeStdin() {
    CloseWriter();
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }
  void Type(const std::string& text) {
    ASSERT_EQ(write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void CloseWriter() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
  int saved_ = -1;
};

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
  ASSERT_EQ(console.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  ASSERT_EQ(kill(getpid(), SIGTERM), 0);  // handled: the test program goes on
  ASSERT_EQ(console.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(console.get(), ConsoleEvent::kShutdown);
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(waiter.get());

  EXPECT_TRUE(shutdown.Raised());
  EXPECT_TRUE(shutdown.Wait(0));
  shutdown.Raise();  // raising again is harmless
  std::string line;
  EXPECT_EQ(platform::WaitConsoleLine(shutdown, line), ConsoleEvent::kShutdown);
}

}  // namespace
}  // namespace orvanta::testing
