// Loopback connection probe used to find the port the engine listens on, and
// the address-literal test the API's request guard uses.
#pragma once

#include <cstdint>
#include <string>

namespace orvanta::platform {

// True when a TCP connection to 127.0.0.1:port succeeds (it is closed at once).
bool ProbeLocalPort(uint16_t port);

// True when `text` is an IPv4 address in dotted form ("192.168.1.20") or an
// IPv6 address (without brackets).
bool IsIpAddressLiteral(const std::string& text);

}  // namespace orvanta::platform
