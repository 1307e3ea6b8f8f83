// This PC's requests while other machines hold connections open.
//
// The server as the program runs it (its worker limit and the reserve kept
// for this PC), with 300 connections from "another machine" (127.0.0.2,
// told apart by the server's peer rule as a network peer would be) that
// trickle a request head one byte a second and never finish it. Meanwhile
// this PC (127.0.0.1) asks for a page 40 times; the figure is how long its
// answers took, against the same requests with no one else connected, and
// against a server that counts this PC as the network too (no reserve: the
// server as it was before the reserve).
//
//   cmake --build build -j2 --target connection_bench && ./build/bench/connection_bench
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "api/connection_server.h"
#include "bench_build.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTricklers = 300;
constexpr int kRequests = 40;
constexpr double kTargetMs = 1000.0;

int Connect(int port, const char* source) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Milliseconds each of this PC's requests took, in order of size.
std::vector<double> Measure(int port, int requests) {
  std::vector<double> took;
  for (int i = 0; i < requests; ++i) {
    httplib::Client here("127.0.0.1", port);
    here.set_read_timeout(30);
    const auto start = Clock::now();
    const auto answer = here.Get("/");
    const std::chrono::duration<double, std::milli> ms = Clock::now() - start;
    took.push_back(answer && answer->status == 200 ? ms.count() : 1e9);
  }
  std::sort(took.begin(), took.end());
  return took;
}

struct Run {
  std::vector<double> quiet;
  std::vector<double> busy;
  orvanta::ConnectionServer::Load load;
  std::size_t held = 0;
};

Run Trial(bool reserve, int requests) {
  orvanta::TConnectionLimits limits;
  limits.is_local = [reserve](const std::string& peer) { return reserve && peer == "127.0.0.1"; };
  orvanta::ConnectionServer server(limits);
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("served", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  server.WidenListenQueue();
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  Run run;
  run.quiet = Measure(port, requests);
  std::vector<int> held;
  for (int i = 0; i < kTricklers; ++i) {
    const int fd = Connect(port, "127.0.0.2");
    if (fd >= 0) held.push_back(fd);
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    static constexpr char kHead[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    for (size_t n = 0; !stop; ++n) {
      const char byte = n < sizeof kHead - 1 ? kHead[n] : 'a';
      for (const int fd : held) send(fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
      for (int wait = 0; wait < 10 && !stop; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // every trickler mid-head
  run.load = server.CurrentLoad();
  run.busy = Measure(port, requests);
  run.held = held.size();
  stop = true;
  trickle.join();
  for (const int fd : held) close(fd);
  server.stop();
  serving.join();
  return run;
}

}  // namespace

int main() {
  orvanta::bench::WarnIfNotARealBuild();
  const Run run = Trial(true, kRequests);
  // Without the reserve every answer waits for the head time-out of the
  // connections ahead of it: a few requests show it.
  const Run before = Trial(false, 3);

  const auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
  std::printf("%zu of %d network connections held open; %zu workers busy with them, %zu waiting\n",
              run.held, kTricklers, run.load.network_busy, run.load.network_waiting);
  std::printf("this PC's requests:\n");
  std::printf("  %-44s median %8.2f ms  worst %8.2f ms\n", "alone", median(run.quiet),
              run.quiet.back());
  std::printf("  %-44s median %8.2f ms  worst %8.2f ms  [target: worst < %.0f ms]\n",
              "with 300 trickling connections", median(run.busy), run.busy.back(), kTargetMs);
  std::printf("  %-44s median %8.2f ms  worst %8.2f ms\n",
              "the same without the reserve (3 requests)", median(before.busy), before.busy.back());
  return run.busy.back() < kTargetMs ? 0 : 1;
}
