// The machine's own IPv4 addresses, read from its network interfaces
// (getifaddrs on POSIX; GetAdaptersAddresses on Windows). No child process.
#pragma once

#include <string>
#include <vector>

namespace orvanta::platform {

// The IPv4 addresses of the interfaces that are up, in the order the system
// lists them, in dotted form. Empty when the interfaces cannot be read.
std::vector<std::string> InterfaceIpv4Addresses();

}  // namespace orvanta::platform
