#include "api/connection_server.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/socket_io.h"

namespace orvanta {

namespace {

using Clock = std::chrono::steady_clock;

// When the connection the current worker serves was accepted.
thread_local Clock::time_point t_accepted_at;

// A thread per connection, at most `cap` at once; a connection beyond that
// waits for the next thread to come free. Finished threads are joined by the
// next enqueue and by shutdown, so none outlives the queue.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  explicit ThreadPerConnection(size_t cap) : cap_(cap) {}
  ~ThreadPerConnection() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    std::unique_lock<std::mutex> lock(mutex_);
    JoinFinished(lock);
    waiting_.push_back({std::move(fn), Clock::now()});
    if (threads_.size() < cap_) {
      const size_t id = next_id_++;
      threads_.emplace(id, std::thread([this, id] { Work(id); }));
    }
  }

  void shutdown() override {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return waiting_.empty() && threads_.size() == finished_.size(); });
    JoinFinished(lock);
  }

 private:
  struct Task {
    std::function<void()> fn;
    Clock::time_point accepted_at;
  };

  void Work(size_t id) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!waiting_.empty()) {
      Task task = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      t_accepted_at = task.accepted_at;
      task.fn();
      lock.lock();
    }
    finished_.push_back(id);
    idle_.notify_all();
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

  const size_t cap_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<Task> waiting_;
  std::map<size_t, std::thread> threads_;
  std::vector<size_t> finished_;
  size_t next_id_ = 0;
};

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

ConnectionServer::ConnectionServer() {
  new_task_queue = [] { return new ThreadPerConnection(kMaxConnectionThreads); };
  // Bind exclusively: a second program on the same port must fail to bind
  // and move on, not share the port and take half of the connections.
  set_socket_options([](socket_t sock) { platform::MakeListeningSocketExclusive(sock); });
}

void ConnectionServer::WidenListenQueue() {
  platform::SetListenBacklog(svr_sock_, static_cast<int>(kMaxConnectionThreads));
}

bool ConnectionServer::process_and_close_socket(socket_t sock) {
  DeadlineStream stream(sock, t_accepted_at + kHeadTimeout,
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
