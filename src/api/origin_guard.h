// The cross-site and DNS-rebinding guard that runs before anything else in
// HandleRequest.
//
// The server listens on every interface (phones on the LAN use it), so any web
// page the user visits could otherwise post to it, either directly (the
// browser sends that page's Origin) or by pointing a name it controls at this
// machine (the browser then sends that name as Host). A request is refused
// when:
//   - it carries an Origin header that is not the server's own origin:
//     "http://" followed by the request's Host header, compared without case;
//   - its Host name is not an IP address literal, "localhost", or this
//     machine's host name (compared without case, with or without ".local").
// Requests without Origin (curl, the program's own clients, team sync) pass
// the first rule; phones on the LAN use the LAN address and are same-origin.
#pragma once

#include <optional>
#include <string>

namespace orvanta {

inline constexpr const char* kCrossSiteMessage = "Cross-site request refused.";

// `origin` and `host` are the header values, std::nullopt when the header is
// missing. A request without a Host header (HTTP/1.0) names no host that
// could have been rebound and passes the host rule. `machine_host_name` is
// this machine's name (empty when unknown).
bool IsSameSiteRequest(const std::optional<std::string>& origin,
                       const std::optional<std::string>& host,
                       const std::string& machine_host_name);

// The host name part of a Host header: "[::1]:8080" -> "::1",
// "Example:19017" -> "Example".
std::string HostNameOfHostHeader(const std::string& host);

}  // namespace orvanta
