/*
 * Probes a loopback TCP port with a blocking connect whose socket is closed at once. It tests
 * address literals with inet_pton, trying IPv4 and then IPv6.
 */
#include "platform/net_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvanta::platform {

bool ProbeLocalPort(uint16_t port) {
  // SOCK_CLOEXEC keeps the probe socket out of any child process started while it is open.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

bool IsIpAddressLiteral(const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;  // inet_pton would stop there
  in6_addr v6{};
  in_addr v4{};
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

}  // namespace orvanta::platform
