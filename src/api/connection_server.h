// The HTTP server as this program runs it: every connection on a worker
// thread of its own, one request per connection answered with
// "Connection: close", and a connection that has not sent its complete
// request head within the head time-out of being accepted is closed. A
// phone on a bad signal, or a device that opens connections and sends
// nothing, then holds one thread for a few seconds at most instead of
// freezing everyone.
//
// Connections are sorted as they are accepted: this PC's own (a loopback
// peer) and other machines'. Other machines' connections never take more
// than `max_threads - local_reserve` workers, so this PC's requests always
// find one free however many connections the network holds open; each kind
// waits for a worker in a queue of at most `max_waiting`, and a connection
// beyond that is closed at once.
//
// Bodies are read after the head under the per-read timeout of the server
// library; their size and total time are bounded by the reader in
// api_thread.cpp.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace orvanta {

struct TConnectionLimits {
  std::chrono::milliseconds head_timeout{5000};
  std::size_t max_threads = 256;
  // Workers only this PC's connections may use.
  std::size_t local_reserve = 32;
  // Connections of each kind waiting for a worker.
  std::size_t max_waiting = 512;
  // Whether a peer address is this PC; the loopback rule when empty.
  std::function<bool(const std::string&)> is_local;
};

class ConnectionServer : public httplib::Server {
 public:
  static constexpr std::chrono::milliseconds kHeadTimeout{5000};
  static constexpr size_t kMaxConnectionThreads = 256;

  explicit ConnectionServer(TConnectionLimits limits = {});
  ~ConnectionServer() override;

  // Call after a successful bind: the server library listens with a queue of
  // five, and a burst of connections (a page load, a phone app, a scan) would
  // see some of theirs dropped and retried a second later.
  void WidenListenQueue();

  // What the workers are doing now.
  struct Load {
    std::size_t local_busy = 0;
    std::size_t network_busy = 0;
    std::size_t local_waiting = 0;
    std::size_t network_waiting = 0;
  };
  Load CurrentLoad() const;

  class Pool;

 private:
  bool process_and_close_socket(socket_t sock) override;
  // Serves one accepted connection on the calling worker.
  bool Serve(socket_t sock, std::chrono::steady_clock::time_point accepted_at);

  TConnectionLimits limits_;
  mutable std::mutex pool_mutex_;
  Pool* pool_ = nullptr;  // the pool of the running serve call; guarded by pool_mutex_
};

}  // namespace orvanta
