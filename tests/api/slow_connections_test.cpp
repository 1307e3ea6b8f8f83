// Slow and idle connections: each holds a thread of its own for a few seconds
// at most, and never keeps the bookkeeper's own requests waiting.
#include <atomic>
#include <chrono>
#include <thread>

#include "api/api_fixture.h"
#include "api/connection_server.h"

namespace orvanta::testing {
namespace {

using Clock = std::chrono::steady_clock;

// `count` connections that send a request head one byte a second and never
// finish it, until the object is destroyed.
class Tricklers {
 public:
  Tricklers(int port, int count) {
    for (int i = 0; i < count; ++i) {
      LoopbackConnection connection(port);
      EXPECT_TRUE(connection.connected()) << "connection " << i;
      if (connection.connected()) connections_.push_back(std::move(connection));
    }
    sender_ = std::thread([this] {
      static constexpr char kHead[] = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
      for (size_t i = 0; !stop_; ++i) {
        const char byte = i < sizeof kHead - 1 ? kHead[i] : 'a';
        for (LoopbackConnection& connection : connections_) connection.SendByteIfRoom(byte);
        for (int wait = 0; wait < 10 && !stop_; ++wait)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~Tricklers() {
    stop_ = true;
    sender_.join();
  }
  size_t size() const { return connections_.size(); }
  // How many of them the server has not closed.
  size_t StillOpen() {
    size_t open = 0;
    for (LoopbackConnection& connection : connections_) {
      std::string ignored;
      if (connection.Receive(ignored, 0) == LoopbackConnection::Received::kTimeout) ++open;
    }
    return open;
  }

 private:
  std::vector<LoopbackConnection> connections_;
  std::atomic<bool> stop_{false};
  std::thread sender_;
};

class SlowConnectionsTest : public ApiServerTest {};

// A normal request is not queued behind slow connections: it is answered
// while every one of them is still open, that is before the server's head
// time-out could have freed their threads (seconds of margin, whatever the
// machine's speed). How quickly it is answered is measured by bench/.
TEST_F(SlowConnectionsTest, SixtyFourTricklersDoNotDelayANormalRequest) {
  Tricklers slow(port_, 64);
  ASSERT_EQ(slow.size(), 64u);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // most of them mid-head
  EXPECT_EQ(Get("/api/state").status, 200);
  EXPECT_EQ(slow.StillOpen(), 64u) << "answered only after the slow connections were closed";
}

TEST_F(SlowConnectionsTest, FiveHundredTricklersLeaveTheServerServing) {
  {
    Tricklers slow(port_, 500);
    ASSERT_EQ(slow.size(), 500u);
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  EXPECT_EQ(Get("/api/state").status, 200);
}

TEST_F(SlowConnectionsTest, AHeadNotCompleteInTimeIsClosed) {
  const auto start = Clock::now();
  Tricklers slow(port_, 0);  // no sender needed: one byte, then nothing
  LoopbackConnection connection(port_);
  ASSERT_TRUE(connection.connected());
  ASSERT_TRUE(connection.Send("G"));
  std::string answer;
  EXPECT_EQ(connection.Receive(answer, 15000), LoopbackConnection::Received::kClosed)
      << "the server should close the connection";
  // Not before its time (a slow machine only makes the wait longer).
  EXPECT_GE(Clock::now() - start, ConnectionServer::kHeadTimeout - std::chrono::milliseconds(100));
}

// One consistent set: the connection closes after every answer, and says so
// once, with no keep-alive offer beside it.
TEST_F(SlowConnectionsTest, EveryAnswerSaysConnectionCloseOnceAndNothingElse) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  for (const std::string& request : {
           "GET /api/state HTTP/1.1\r\n" + host + "\r\n",
           "GET / HTTP/1.1\r\n" + host + "\r\n",
           "GET /fonts/fontawesome.ttf HTTP/1.1\r\n" + host + "\r\n",
           "GET /nothing HTTP/1.1\r\n" + host + "\r\n",
           "POST /api/invoice HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}",
           "BREW / HTTP/1.1\r\n" + host + "\r\n",
       }) {
    const std::string answer = RawExchange(request);
    const std::string head = answer.substr(0, answer.find("\r\n\r\n"));
    SCOPED_TRACE(head);
    size_t count = 0;
    for (size_t at = head.find("Connection: close"); at != std::string::npos;
         at = head.find("Connection: close", at + 1))
      ++count;
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(head.find("Keep-Alive"), std::string::npos);
  }
}

}  // namespace
}  // namespace orvanta::testing
