// The server thread's bind loop: sixteen ports at most, moving up on each failure.
#include <httplib.h>

#include <thread>

#include "api/api_thread.h"
#include "support/test_support.h"

namespace orvanta::testing {
namespace {

class ServerPorts : public StoreTest {};

TEST_F(ServerPorts, BindsTheNextFreePortAndStopsOnRequest) {
  // Two consecutive ports from taken.first are held here, so the server fails on port and on port
  // + 1 and lands on port + 2; a first of 0 means no such range could be held.
  const SquattedPorts taken = SquatPortRange(2);
  ASSERT_NE(taken.first, 0);
  const int port = taken.first;
  TAccountingApiThread api(*db_, dir_.str(), static_cast<uint16_t>(port));
  api.Start();
  ASSERT_TRUE(api.WaitUntilListening(std::chrono::seconds(5)));
  EXPECT_EQ(api.Port(), port + 2);
  api.Stop();
  api.Stop();  // harmless twice
  api.WaitFor();
  EXPECT_FALSE(api.IsListening());
}

TEST_F(ServerPorts, GivesUpAfterSixteenPortsWithThePortOnePastTheLast) {
  // With port up to port + 15 all held, each of the sixteen tries fails; Port() then reports port
  // + 16, one past the last port tried, and the thread ends by itself, so WaitFor returns without
  // a Stop.
  const SquattedPorts taken = SquatPortRange(16);
  ASSERT_NE(taken.first, 0);
  const int port = taken.first;
  TAccountingApiThread api(*db_, dir_.str(), static_cast<uint16_t>(port));
  api.Start();
  EXPECT_FALSE(api.WaitUntilListening(std::chrono::seconds(5)));
  api.WaitFor();
  EXPECT_EQ(api.Port(), port + 16);
}

// Two programs on one PC (two companies) must never share a port and split
// the requests between their books: the second moves on.
TEST_F(ServerPorts, ASecondServerNeverSharesThePort) {
  const int port = FreePort(2);
  TAccountingApiThread first(*db_, dir_.str(), static_cast<uint16_t>(port));
  first.Start();
  ASSERT_TRUE(first.WaitUntilListening(std::chrono::seconds(5)));
  TAccountingApiThread second(*db_, dir_.str(), static_cast<uint16_t>(port));
  second.Start();
  ASSERT_TRUE(second.WaitUntilListening(std::chrono::seconds(5)));
  // Both servers bind: the first keeps port, and the second finds it taken and moves up by one.
  EXPECT_EQ(first.Port(), port);
  EXPECT_EQ(second.Port(), port + 1);
}

TEST_F(ServerPorts, AServeCallThatFailsIsReportedAndTheServerListensAgain) {
  const int port = FreePort(2);
  TAccountingApiThread api(*db_, dir_.str(), static_cast<uint16_t>(port));
  bool failed_for_good = false;
  api.SetServeFailedHandler([&failed_for_good] { failed_for_good = true; });
  api.Start();
  ASSERT_TRUE(api.WaitUntilListening(std::chrono::seconds(5)));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(BreakListeningSocket(port));
  bool answered = false;
  // Polls for up to five seconds (50 × 100 ms) until a request on the current port is answered
  // again.
  for (int i = 0; i < 50 && !answered; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    answered = static_cast<bool>(httplib::Client("127.0.0.1", api.Port()).Get("/api/state"));
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(answered);
  // A failed serve call binds the same port again rather than moving on, and it is not a final
  // failure, so the handler never runs and ServeFailed stays false.
  EXPECT_EQ(api.Port(), port);
  EXPECT_NE(log.find("The server stopped serving on port " + std::to_string(port)),
            std::string::npos)
      << log;
  EXPECT_FALSE(failed_for_good);
  EXPECT_FALSE(api.ServeFailed());
}

TEST_F(ServerPorts, NeverMovesPastTheLastPort) {
  // Held by us, or by someone else: either way 65535 cannot be bound.
  PortSquatter last(65535);
  TAccountingApiThread api(*db_, dir_.str(), 65535);
  api.Start();
  EXPECT_FALSE(api.WaitUntilListening(std::chrono::seconds(5)));
  api.WaitFor();
  // There is no port above 65535, so the loop stops there instead of trying port + 1, which as a
  // uint16_t would wrap to 0; Port() stays 65535.
  EXPECT_EQ(api.Port(), 65535);
}

TEST_F(ServerPorts, StopRightAfterStartDoesNotHang) {
  // Twenty rounds give a Stop that comes before or during the bind several chances to leave
  // WaitFor blocked.
  for (int i = 0; i < 20; ++i) {
    TAccountingApiThread api(*db_, dir_.str(), static_cast<uint16_t>(FreePort()));
    api.Start();
    api.Stop();
    api.WaitFor();
  }
}

}  // namespace
}  // namespace orvanta::testing
