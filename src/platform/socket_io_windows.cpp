#include "platform/socket_io.h"

// Windows headers in the order they need: winsock2.h, windows.h, then the rest.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <algorithm>
#include <climits>

namespace orvanta::platform {

namespace {

SOCKET AsSocket(int64_t socket) {
  return static_cast<SOCKET>(socket);
}

int ClampedLength(size_t size) {
  return static_cast<int>(std::min<size_t>(size, INT_MAX));
}

}  // namespace

void MakeListeningSocketExclusive(int64_t socket) {
  // The port is ours alone: no other program may bind it beside us (on
  // Windows SO_REUSEADDR would let one take it over, so it is never set).
  BOOL yes = TRUE;
  setsockopt(AsSocket(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
             sizeof yes);
}

void SetListenBacklog(int64_t socket, int backlog) {
  listen(AsSocket(socket), backlog);
}

SocketReady WaitSocket(int64_t socket, bool for_write, int timeout_ms) {
  WSAPOLLFD p{};
  p.fd = AsSocket(socket);
  p.events = static_cast<SHORT>(for_write ? POLLOUT : POLLIN);
  const int rc = WSAPoll(&p, 1, timeout_ms);
  if (rc < 0) return SocketReady::kFailed;
  if (rc == 0) return SocketReady::kTimeout;
  if (for_write && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return SocketReady::kFailed;
  if (!for_write && (p.revents & POLLNVAL)) return SocketReady::kFailed;
  return SocketReady::kReady;
}

int64_t ReceiveSome(int64_t socket, char* buffer, size_t size) {
  return recv(AsSocket(socket), buffer, ClampedLength(size), 0);
}

int64_t SendSome(int64_t socket, const char* data, size_t size) {
  return send(AsSocket(socket), data, ClampedLength(size), 0);  // no broken-pipe signal on Windows
}

void ShutdownAndClose(int64_t socket) {
  shutdown(AsSocket(socket), SD_BOTH);
  closesocket(AsSocket(socket));
}

void SocketAddress(int64_t socket, bool local, std::string& ip, int& port) {
  ip.clear();
  port = 0;
  sockaddr_storage addr{};
  int len = sizeof addr;
  sockaddr* a = reinterpret_cast<sockaddr*>(&addr);
  if ((local ? getsockname(AsSocket(socket), a, &len) : getpeername(AsSocket(socket), a, &len)) !=
      0)
    return;
  char text[INET6_ADDRSTRLEN] = {};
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
