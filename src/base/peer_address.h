// Whether a request comes from this computer: its peer address is a
// loopback address (127.0.0.0/8, ::1, or an IPv4 loopback address mapped
// into IPv6). Everything else is another machine on the network.
#pragma once

#include <string_view>

namespace orvanta {

inline bool IsLoopbackAddress(std::string_view address) {
  return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

}  // namespace orvanta
