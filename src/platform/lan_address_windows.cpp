/*
 * Lists the IPv4 unicast addresses of adapters whose operational status is up, using
 * GetAdaptersAddresses after starting Winsock. The result is empty when Winsock or the adapter
 * query fails.
 */
#include "platform/lan_address.h"

// Windows headers in the order they need: winsock2.h, windows.h, then the rest.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
// clang-format on

#include <vector>

#include "platform/wide_text_windows.h"

namespace orvanta::platform {

std::vector<std::string> InterfaceIpv4Addresses() {
  std::vector<std::string> addresses;
  if (!EnsureWinsock()) return addresses;
  constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                           GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
  // The first call gets 16 KiB. On ERROR_BUFFER_OVERFLOW the call writes the size it needs into
  // `size`, and the loop grows the buffer and calls again, at most three times in all, because
  // adapters can change between calls.
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    rc = GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                              reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  // Any other result, including a third overflow, yields an empty list.
  if (rc != NO_ERROR) return addresses;
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
       adapter != nullptr; adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) continue;
    for (const IP_ADAPTER_UNICAST_ADDRESS* u = adapter->FirstUnicastAddress; u != nullptr;
         u = u->Next) {
      const sockaddr* a = u->Address.lpSockaddr;
      // Entries without a sockaddr, or of another family, are skipped, although the query already
      // asked for AF_INET only.
      if (a == nullptr || a->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN] = {};
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(a);
      if (inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) != nullptr)
        addresses.emplace_back(text);
    }
  }
  return addresses;
}

}  // namespace orvanta::platform
