#include "api/connection_server.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/peer_address.h"
#include "platform/socket_io.h"

namespace orvanta {

namespace {

using Clock = std::chrono::steady_clock;

// Set on the accepting thread while the server library hands over a
// connection: process_and_close_socket then sorts it into the pool instead
// of serving it there.
thread_local bool t_accepting = false;

// The connection's socket as the server library reads and writes it. Until
// the request head is complete every wait is cut short by the head deadline;
// after it, each read and write waits up to the server's time-outs.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(socket_t sock, Clock::time_point head_deadline,
                 std::chrono::milliseconds read_wait, std::chrono::milliseconds write_wait)
      : sock_(sock),
        head_deadline_(head_deadline),
        read_wait_(read_wait),
        write_wait_(write_wait) {}

  void HeadComplete() { head_complete_ = true; }

  bool is_readable() const override {
    return offset_ < filled_ ||
           platform::WaitSocket(sock_, false, ReadWaitMs()) == platform::SocketReady::kReady;
  }
  bool is_writable() const override {
    return platform::WaitSocket(sock_, true, static_cast<int>(write_wait_.count())) ==
           platform::SocketReady::kReady;
  }

  ssize_t read(char* ptr, size_t size) override {
    if (offset_ >= filled_) {
      if (!is_readable()) return -1;
      const int64_t n = platform::ReceiveSome(sock_, buffer_, sizeof buffer_);
      if (n <= 0) return static_cast<ssize_t>(n);
      offset_ = 0;
      filled_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, filled_ - offset_);
    std::copy_n(buffer_ + offset_, n, ptr);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return static_cast<ssize_t>(platform::SendSome(sock_, ptr, size));
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    platform::SocketAddress(sock_, false, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    platform::SocketAddress(sock_, true, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  // Past the head deadline the socket is only looked at: a head that has
  // arrived in full (a request that waited for a free thread) is still read.
  int ReadWaitMs() const {
    auto wait = read_wait_;
    if (!head_complete_) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(head_deadline_ - Clock::now());
      wait = std::clamp(left, std::chrono::milliseconds(0), wait);
    }
    return static_cast<int>(wait.count());
  }

  socket_t sock_;
  Clock::time_point head_deadline_;
  std::chrono::milliseconds read_wait_;
  std::chrono::milliseconds write_wait_;
  bool head_complete_ = false;
  char buffer_[4096];
  size_t offset_ = 0;
  size_t filled_ = 0;
};

}  // namespace

// The workers: a thread per connection being served, made as needed up to
// the limit and ended after a while without work. This PC's connections
// are taken first and may use every worker; other machines' at most all
// but the reserve.
class ConnectionServer::Pool {
 public:
  Pool(ConnectionServer& server, const TConnectionLimits& limits)
      : server_(server),
        limits_(limits),
        network_cap_(limits.max_threads > limits.local_reserve
                         ? limits.max_threads - limits.local_reserve
                         : 1) {}
  ~Pool() { Shutdown(); }

  void Dispatch(socket_t sock, bool local) {
    std::unique_lock<std::mutex> lock(mutex_);
    JoinFinished(lock);
    std::deque<Task>& queue = local ? local_ : network_;
    // Connections a worker is about to take do not count as waiting.
    const size_t busy = local_busy_ + network_busy_;
    const size_t starting = local
                                ? (limits_.max_threads > busy ? limits_.max_threads - busy : 0)
                                : (network_cap_ > network_busy_ ? network_cap_ - network_busy_ : 0);
    if (queue.size() >= limits_.max_waiting + starting) {
      lock.unlock();
      platform::ShutdownAndClose(sock);
      return;
    }
    queue.push_back({sock, Clock::now(), local});
    // Another machine's connection over its share waits for one of its
    // kind to finish; anything else wakes or makes a worker.
    if (!local && network_busy_ + network_.size() > network_cap_) return;
    if (idle_ > signalled_) {
      ++signalled_;
      work_.notify_one();
    } else if (live_ < limits_.max_threads) {
      ++live_;
      const size_t id = next_id_++;
      threads_.emplace(id, std::thread([this, id] { Work(id); }));
    }
  }

  void Shutdown() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    work_.notify_all();
    done_.wait(lock, [this] { return live_ == 0; });
    JoinFinished(lock);
  }

  Load CurrentLoad() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {local_busy_, network_busy_, local_.size(), network_.size()};
  }

 private:
  struct Task {
    socket_t sock;
    Clock::time_point accepted_at;
    bool local;
  };

  // With mutex_ held.
  bool CanTake() const {
    return !local_.empty() || (!network_.empty() && network_busy_ < network_cap_);
  }
  bool Take(Task& task) {
    if (!local_.empty()) {
      task = local_.front();
      local_.pop_front();
      ++local_busy_;
      return true;
    }
    if (!network_.empty() && network_busy_ < network_cap_) {
      task = network_.front();
      network_.pop_front();
      ++network_busy_;
      return true;
    }
    return false;
  }

  void Work(size_t id) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Task task{};
      if (Take(task)) {
        lock.unlock();
        server_.Serve(task.sock, task.accepted_at);
        lock.lock();
        --(task.local ? local_busy_ : network_busy_);
        continue;
      }
      if (stopping_) break;
      ++idle_;
      const bool woken = work_.wait_for(lock, std::chrono::seconds(2),
                                        [this] { return stopping_ || signalled_ > 0; });
      --idle_;
      if (signalled_ > 0) --signalled_;
      if (!woken && !CanTake()) break;  // nothing to do for a while
    }
    --live_;
    finished_.push_back(id);
    done_.notify_all();
  }

  // Joins the threads that have finished; they only wait to take the lock
  // once more, so the lock is given up while joining.
  void JoinFinished(std::unique_lock<std::mutex>& lock) {
    std::vector<std::thread> done;
    for (const size_t id : finished_) {
      done.push_back(std::move(threads_.at(id)));
      threads_.erase(id);
    }
    finished_.clear();
    lock.unlock();
    for (std::thread& t : done) t.join();
    lock.lock();
  }

  ConnectionServer& server_;
  const TConnectionLimits& limits_;
  const size_t network_cap_;
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Task> local_;
  std::deque<Task> network_;
  size_t local_busy_ = 0;
  size_t network_busy_ = 0;
  size_t live_ = 0;
  size_t idle_ = 0;
  size_t signalled_ = 0;
  bool stopping_ = false;
  std::map<size_t, std::thread> threads_;
  std::vector<size_t> finished_;
  size_t next_id_ = 0;
};

namespace {

// The server library's task queue for one serve call: it owns the pool,
// and hands each accepted connection to it from the accepting thread.
class SortingQueue : public httplib::TaskQueue {
 public:
  SortingQueue(std::unique_ptr<ConnectionServer::Pool> pool, std::function<void()> on_shutdown)
      : pool_(std::move(pool)), on_shutdown_(std::move(on_shutdown)) {}
  ~SortingQueue() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    t_accepting = true;
    fn();  // process_and_close_socket: sorts the connection into the pool
    t_accepting = false;
  }

  void shutdown() override {
    if (!pool_) return;
    pool_->Shutdown();
    if (on_shutdown_) on_shutdown_();
    pool_.reset();
  }

 private:
  std::unique_ptr<ConnectionServer::Pool> pool_;
  std::function<void()> on_shutdown_;
};

}  // namespace

ConnectionServer::ConnectionServer(TConnectionLimits limits) : limits_(std::move(limits)) {
  if (!limits_.is_local)
    limits_.is_local = [](const std::string& peer) { return IsLoopbackAddress(peer); };
  new_task_queue = [this] {
    auto pool = std::make_unique<Pool>(*this, limits_);
    {
      std::lock_guard<std::mutex> lock(pool_mutex_);
      pool_ = pool.get();
    }
    return new SortingQueue(std::move(pool), [this] {
      std::lock_guard<std::mutex> lock(pool_mutex_);
      pool_ = nullptr;
    });
  };
  // Bind exclusively: a second program on the same port must fail to bind
  // and move on, not share the port and take half of the connections.
  set_socket_options([](socket_t sock) { platform::MakeListeningSocketExclusive(sock); });
}

ConnectionServer::~ConnectionServer() = default;

void ConnectionServer::WidenListenQueue() {
  platform::SetListenBacklog(svr_sock_, static_cast<int>(kMaxConnectionThreads));
}

ConnectionServer::Load ConnectionServer::CurrentLoad() const {
  std::lock_guard<std::mutex> lock(pool_mutex_);
  return pool_ != nullptr ? pool_->CurrentLoad() : Load{};
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
  if (t_accepting) {
    std::string peer;
    int port = 0;
    platform::SocketAddress(sock, false, peer, port);
    const bool local = limits_.is_local(peer);
    std::lock_guard<std::mutex> lock(pool_mutex_);
    if (pool_ != nullptr) {
      pool_->Dispatch(sock, local);
      return true;
    }
  }
  return Serve(sock, Clock::now());
}

bool ConnectionServer::Serve(socket_t sock, Clock::time_point accepted_at) {
  DeadlineStream stream(sock, accepted_at + limits_.head_timeout,
                        std::chrono::seconds(read_timeout_sec_) +
                            std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::microseconds(read_timeout_usec_)),
                        std::chrono::seconds(write_timeout_sec_) +
                            std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::microseconds(write_timeout_usec_)));
  bool connection_closed = false;
  const bool served = process_request(stream, /*close_connection=*/true, connection_closed,
                                      [&stream](httplib::Request&) { stream.HeadComplete(); });
  platform::ShutdownAndClose(sock);
  return served;
}

}  // namespace orvanta
