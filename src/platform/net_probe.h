// Loopback connection probe used to find the port the engine listens on.
#pragma once

#include <cstdint>

namespace orvanta::platform {

// True when a TCP connection to 127.0.0.1:port succeeds (it is closed at once).
bool ProbeLocalPort(uint16_t port);

}  // namespace orvanta::platform
