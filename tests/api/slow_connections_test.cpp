// Slow and idle connections: each holds a thread of its own for a few seconds
// at most, and never keeps the bookkeeper's own requests waiting.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api/api_fixture.h"
#include "api/connection_server.h"

namespace orvanta::testing {
namespace {

using Clock = std::chrono::steady_clock;

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// `count` connections that send a request head one byte a second and never
// finish it, until the object is destroyed.
class Tricklers {
 public:
  Tricklers(int port, int count) {
    for (int i = 0; i < count; ++i) {
      const int fd = Connect(port);
      EXPECT_GE(fd, 0) << "connection " << i;
      if (fd >= 0) fds_.push_back(fd);
    }
    sender_ = std::thread([this] {
      static constexpr char kHead[] = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
      for (size_t i = 0; !stop_; ++i) {
        const char byte = i < sizeof kHead - 1 ? kHead[i] : 'a';
        for (const int fd : fds_) send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        for (int wait = 0; wait < 10 && !stop_; ++wait)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  ~Tricklers() {
    stop_ = true;
    sender_.join();
    for (const int fd : fds_) close(fd);
  }
  size_t size() const { return fds_.size(); }

 private:
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::thread sender_;
};

class SlowConnectionsTest : public ApiServerTest {
 protected:
  // Seconds until GET /api/state is answered (or -1 when it is not).
  double StateSeconds() {
    const auto start = Clock::now();
    const Reply reply = Get("/api/state");
    const std::chrono::duration<double> took = Clock::now() - start;
    return reply.status == 200 ? took.count() : -1;
  }
};

TEST_F(SlowConnectionsTest, SixtyFourTricklersDoNotDelayANormalRequest) {
  Tricklers slow(port_, 64);
  ASSERT_EQ(slow.size(), 64u);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // all of them mid-head
  const double seconds = StateSeconds();
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 1.0);
}

TEST_F(SlowConnectionsTest, FiveHundredTricklersLeaveTheServerServing) {
  {
    Tricklers slow(port_, 500);
    ASSERT_EQ(slow.size(), 500u);
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  const double seconds = StateSeconds();
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 5.0);
}

TEST_F(SlowConnectionsTest, AHeadNotCompleteInTimeIsClosed) {
  const auto start = Clock::now();
  Tricklers slow(port_, 0);  // no sender needed: one byte, then nothing
  const int fd = Connect(port_);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(send(fd, "G", 1, MSG_NOSIGNAL), 1);
  timeval timeout{15, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char byte = 0;
  EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "the server should close the connection";
  close(fd);
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, ConnectionServer::kHeadTimeout - std::chrono::milliseconds(100));
  EXPECT_LT(waited, ConnectionServer::kHeadTimeout + std::chrono::seconds(3));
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
