// The HTTP server as this program runs it: every connection on a worker
// thread of its own (up to kMaxConnectionThreads at once; later connections
// wait their turn), one request per connection answered with
// "Connection: close", and a connection that has not sent its complete
// request head within kHeadTimeout of being accepted is closed. A phone on a
// bad signal, or a device that opens connections and sends nothing, then
// holds one thread for a few seconds at most instead of freezing everyone.
//
// Bodies are read after the head under the per-read timeout of the server
// library; their size is bounded by the reader in api_thread.cpp.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace orvanta {

class ConnectionServer : public httplib::Server {
 public:
  static constexpr std::chrono::milliseconds kHeadTimeout{5000};
  static constexpr size_t kMaxConnectionThreads = 256;

  ConnectionServer();

  // Call after a successful bind: the server library listens with a queue of
  // five, and a burst of connections (a page load, a phone app, a scan) would
  // see some of theirs dropped and retried a second later.
  void WidenListenQueue();

 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace orvanta
