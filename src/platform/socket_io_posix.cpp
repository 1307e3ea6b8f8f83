/*
 * Implements the socket helpers on POSIX over plain descriptors. Each call narrows the 64-bit
 * handle to an int and retries when a signal interrupts it. WaitSocket wraps poll, ReceiveSome and
 * SendSome wrap recv and send, and SocketAddress reads either end's address through getsockname or
 * getpeername.
 */
#include "platform/socket_io.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace orvanta::platform {

void MakeListeningSocketExclusive(int64_t socket) {
  // SO_REUSEADDR allows binding over connections in TIME_WAIT only; unlike
  // SO_REUSEPORT it never lets two listeners share the port.
  int yes = 1;
  setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void SetListenBacklog(int64_t socket, int backlog) {
  listen(static_cast<int>(socket), backlog);  // a second listen() only resizes the queue
}

SocketReady WaitSocket(int64_t socket, bool for_write, int timeout_ms) {
  pollfd p{static_cast<int>(socket), static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
  int rc = 0;
  do {
    rc = poll(&p, 1, timeout_ms);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return SocketReady::kFailed;
  if (rc == 0) return SocketReady::kTimeout;
  // A write wait that finds an error or a hang-up reports failure. A read wait reports ready, so
  // the next receive returns 0 or the error.
  if (for_write && (p.revents & (POLLERR | POLLHUP))) return SocketReady::kFailed;
  return SocketReady::kReady;
}

int64_t ReceiveSome(int64_t socket, char* buffer, size_t size) {
  ssize_t n = 0;
  do {
    n = recv(static_cast<int>(socket), buffer, size, 0);
  } while (n < 0 && errno == EINTR);
  return n;
}

int64_t SendSome(int64_t socket, const char* data, size_t size) {
  ssize_t n = 0;
  do {
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE; the call fails with EPIPE
    // instead.
    n = send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n;
}

void ShutdownAndClose(int64_t socket) {
  shutdown(static_cast<int>(socket), SHUT_RDWR);
  close(static_cast<int>(socket));
}

void SocketAddress(int64_t socket, bool local, std::string& ip, int& port) {
  ip.clear();
  port = 0;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  sockaddr* a = reinterpret_cast<sockaddr*>(&addr);
  const int fd = static_cast<int>(socket);
  if ((local ? getsockname(fd, a, &len) : getpeername(fd, a, &len)) != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  // Families other than IPv4 and IPv6, such as a Unix-domain socket, leave the address empty and
  // the port 0.
  if (addr.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

}  // namespace orvanta::platform
