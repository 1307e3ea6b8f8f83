// Other machines' connections never take every worker: with the network's
// share of the workers held open by connections that trickle their heads,
// and more of them queued, this PC's own request is still answered, while
// every one of them is still held.
//
// "Another machine" is 127.0.0.2 here, told apart from this PC by the
// server's peer rule, so that the structure is tested on every system; the
// same rule as the real server's (a loopback peer is this PC) is tested
// from a network namespace in network_safety_test.cpp.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "api/connection_server.h"
#include "support/test_support.h"
#include "support/test_system.h"

namespace orvanta::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Polls `done` for up to `limit`; true once it holds.
template <typename Done>
bool WaitFor(Done done, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class ConnectionReserveTest : public ::testing::Test {
 protected:
  void Start(const TConnectionLimits& limits) {
    server_ = std::make_unique<ConnectionServer>(limits);
    server_->Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("served", "text/plain");
    });
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    ASSERT_TRUE(server_->bind_to_port("127.0.0.1", port_));
    server_->WidenListenQueue();
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    ASSERT_TRUE(WaitFor([&] { return server_->is_running(); }, std::chrono::seconds(10)));
  }
  void TearDown() override {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  // Connections from "another machine" that send half a request head; none
  // where this system does not connect from 127.0.0.2.
  std::vector<LoopbackConnection> Trickle(int count) {
    std::vector<LoopbackConnection> held;
    for (int i = 0; i < count; ++i) {
      LoopbackConnection connection(port_, "127.0.0.2");
      if (!connection.connected()) break;
      EXPECT_TRUE(connection.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: a")) << i;
      held.push_back(std::move(connection));
    }
    return held;
  }

  std::unique_ptr<ConnectionServer> server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(ConnectionReserveTest, ThisPcIsAnsweredWhileTheNetworkHoldsItsWholeShare) {
  TConnectionLimits limits;
  // Held connections outlast the test, so only a free worker can answer.
  limits.head_timeout = std::chrono::seconds(120);
  limits.max_threads = 16;
  limits.local_reserve = 4;
  limits.max_waiting = 64;
  limits.is_local = [](const std::string& peer) { return peer == "127.0.0.1"; };
  Start(limits);
  std::vector<LoopbackConnection> held = Trickle(30);
  if (held.empty()) GTEST_SKIP() << "this system does not connect from 127.0.0.2";
  ASSERT_EQ(held.size(), 30u);
  ASSERT_TRUE(WaitFor(
      [&] {
        const ConnectionServer::Load load = server_->CurrentLoad();
        return load.network_busy == 12 && load.network_waiting == 18;
      },
      std::chrono::seconds(30)))
      << "the network's twelve workers are taken and the rest wait";

  httplib::Client here("127.0.0.1", port_);
  here.set_connection_timeout(30);
  here.set_read_timeout(30);
  const auto answer = here.Get("/");
  ASSERT_TRUE(answer) << "this PC's request was not answered";
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "served");
  // ...while the network's connections were still all held.
  const ConnectionServer::Load load = server_->CurrentLoad();
  EXPECT_EQ(load.network_busy, 12u);
  EXPECT_EQ(load.network_waiting, 18u);
  EXPECT_EQ(load.local_waiting, 0u);
}

TEST_F(ConnectionReserveTest, ConnectionsBeyondTheQueueAreClosedAtOnce) {
  TConnectionLimits limits;
  limits.head_timeout = std::chrono::seconds(120);
  limits.max_threads = 4;
  limits.local_reserve = 2;
  limits.max_waiting = 3;
  limits.is_local = [](const std::string& peer) { return peer == "127.0.0.1"; };
  Start(limits);
  std::vector<LoopbackConnection> held = Trickle(5);  // two served, three waiting
  if (held.empty()) GTEST_SKIP() << "this system does not connect from 127.0.0.2";
  ASSERT_EQ(held.size(), 5u);
  ASSERT_TRUE(WaitFor(
      [&] {
        const ConnectionServer::Load load = server_->CurrentLoad();
        return load.network_busy == 2 && load.network_waiting == 3;
      },
      std::chrono::seconds(30)));
  LoopbackConnection extra(port_, "127.0.0.2");
  ASSERT_TRUE(extra.connected());
  std::string received;
  EXPECT_EQ(extra.Receive(received, 30000), LoopbackConnection::Received::kClosed);
  EXPECT_EQ(server_->CurrentLoad().network_waiting, 3u);
}

}  // namespace
}  // namespace orvanta::testing
