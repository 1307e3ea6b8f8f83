#include "platform/net_probe.h"

// Windows headers in the order they need: winsock2.h, windows.h, then the rest.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include "platform/wide_text_windows.h"

namespace orvanta::platform {

bool ProbeLocalPort(uint16_t port) {
  if (!EnsureWinsock()) return false;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  closesocket(s);
  return ok;
}

bool IsIpAddressLiteral(const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;  // inet_pton would stop there
  if (!EnsureWinsock()) return false;
  in6_addr v6{};
  in_addr v4{};
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

}  // namespace orvanta::platform
