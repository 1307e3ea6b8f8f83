// The server thread's bind loop: sixteen ports at most, moving up on each failure.

#include "api/api_thread.h"
#include "support/test_support.h"

namespace orvanta::testing {
namespace {

class ServerPorts : public StoreTest {};

TEST_F(ServerPorts, BindsTheNextFreePortAndStopsOnRequest) {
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
  const SquattedPorts taken = SquatPortRange(16);
  ASSERT_NE(taken.first, 0);
  const int port = taken.first;
  TAccountingApiThread api(*db_, dir_.str(), static_cast<uint16_t>(port));
  api.Start();
  EXPECT_FALSE(api.WaitUntilListening(std::chrono::seconds(5)));
  api.WaitFor();
  EXPECT_EQ(api.Port(), port + 16);
}

TEST_F(ServerPorts, StopRightAfterStartDoesNotHang) {
  for (int i = 0; i < 20; ++i) {
    TAccountingApiThread api(*db_, dir_.str(), static_cast<uint16_t>(FreePort()));
    api.Start();
    api.Stop();
    api.WaitFor();
  }
}

}  // namespace
}  // namespace orvanta::testing
