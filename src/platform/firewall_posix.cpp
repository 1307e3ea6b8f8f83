/*
 * Asks nothing of a POSIX firewall: clears any old detail and reports kNotNeeded.
 */
#include "platform/firewall.h"

namespace orvanta::platform {

FirewallOutcome AllowOnPrivateNetworks(std::string_view /*rule_name*/, std::string& detail) {
  detail.clear();
  return FirewallOutcome::kNotNeeded;
}

}  // namespace orvanta::platform
