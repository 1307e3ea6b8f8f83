/*
 * Builds the system-neutral parts of the test socket and environment helpers on the product's
 * platform layer. TcpSocket owns one handle, -1 when empty, which moves pass on and Close shuts
 * down once. LoopbackConnection records whether its connect worked, and each send or receive
 * checks that first. ScopedEnvironment reads the old value before setting the new one, so its
 * destructor restores or removes it.
 */
#include "support/test_system.h"

#include <utility>

#include "platform/socket_io.h"

namespace orvanta::testing {

TcpSocket::~TcpSocket() {
  Close();
}

// The moved-from socket keeps -1, so its destructor closes nothing.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

void TcpSocket::Close() {
  // Exchanging first leaves the handle at -1 before the close, so a second Close does nothing.
  if (handle_ != -1) platform::ShutdownAndClose(std::exchange(handle_, -1));
}

int TcpSocket::LocalPort() const {
  std::string ip;
  int port = 0;
  if (valid()) platform::SocketAddress(handle_, true, ip, port);
  return port;
}

LoopbackConnection::LoopbackConnection(int port) : connected_(socket_.ConnectLoopback(port)) {}

LoopbackConnection::LoopbackConnection(int port, const std::string& source)
    : connected_(socket_.BindSource(source) && socket_.ConnectLoopback(port)) {}

LoopbackConnection LoopbackConnection::To(const std::string& address, int port) {
  LoopbackConnection connection;
  connection.connected_ = connection.socket_.Connect(address, port);
  return connection;
}

bool LoopbackConnection::Send(std::string_view bytes, int timeout_ms) {
  if (!connected_) return false;
  // A send may take only part of the bytes: each pass waits for room, sends what fits and drops
  // that many bytes from the front; a count of zero or less ends it as a failure.
  while (!bytes.empty()) {
    if (platform::WaitSocket(socket_.handle(), true, timeout_ms) != platform::SocketReady::kReady)
      return false;
    const int64_t n = platform::SendSome(socket_.handle(), bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void LoopbackConnection::SendByteIfRoom(char byte) {
  if (connected_ &&
      platform::WaitSocket(socket_.handle(), true, 0) == platform::SocketReady::kReady)
    platform::SendSome(socket_.handle(), &byte, 1);
}

LoopbackConnection::Received LoopbackConnection::Receive(std::string& into, int timeout_ms) {
  if (!connected_) return Received::kFailed;
  switch (platform::WaitSocket(socket_.handle(), false, timeout_ms)) {
    case platform::SocketReady::kTimeout:
      return Received::kTimeout;
    case platform::SocketReady::kFailed:
      return Received::kFailed;
    case platform::SocketReady::kReady:
      break;
  }
  char buffer[4096];
  const int64_t n = platform::ReceiveSome(socket_.handle(), buffer, sizeof buffer);
  // A read of zero bytes means the peer closed its side; a negative count is an error.
  if (n < 0) return Received::kFailed;
  if (n == 0) return Received::kClosed;
  into.append(buffer, static_cast<size_t>(n));
  return Received::kData;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), old_(GetEnvironment(name_)) {
  SetEnvironment(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  SetEnvironment(name_, old_);
}

}  // namespace orvanta::testing
