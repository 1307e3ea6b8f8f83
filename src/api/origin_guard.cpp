#include "api/origin_guard.h"

#include <string_view>

#include "base/text_util.h"
#include "platform/net_probe.h"

namespace orvanta {

namespace {

std::string WithoutLocalSuffix(std::string name) {
  constexpr std::string_view kLocal = ".local";
  // Strictly longer, so a bare ".local" is kept whole and never becomes empty.
  if (name.size() > kLocal.size() &&
      name.compare(name.size() - kLocal.size(), kLocal.size(), kLocal.data(), kLocal.size()) == 0) {
    name.resize(name.size() - kLocal.size());
  }
  return name;
}

bool IsAcceptedHostName(const std::string& name, const std::string& machine_host_name) {
  if (name.empty()) return false;
  if (platform::IsIpAddressLiteral(name)) return true;
  const std::string lower = LowerAscii(name);
  if (lower == "localhost") return true;
  const std::string machine = WithoutLocalSuffix(LowerAscii(machine_host_name));
  // An empty machine name matches nothing, leaving only IP literals and localhost.
  return !machine.empty() && WithoutLocalSuffix(lower) == machine;
}

}  // namespace

std::string HostNameOfHostHeader(const std::string& host) {
  // "[::1]:8080" gives "::1"; without ']' it gives empty text, which is refused.
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    return close == std::string::npos ? std::string() : host.substr(1, close - 1);
  }
  // "pc:8080" gives "pc".
  return host.substr(0, host.find(':'));
}

bool IsSameSiteRequest(const std::optional<std::string>& origin,
                       const std::optional<std::string>& host,
                       const std::string& machine_host_name) {
  if (origin) {
    if (!host || !EqualsIgnoreCase(*origin, "http://" + *host)) return false;
  }
  if (host && !IsAcceptedHostName(HostNameOfHostHeader(*host), machine_host_name)) return false;
  return true;
}

}  // namespace orvanta
