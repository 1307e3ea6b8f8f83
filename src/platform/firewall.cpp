#include "platform/firewall.h"

namespace orvanta::platform {

const char* FirewallOutcomeName(FirewallOutcome outcome) {
  switch (outcome) {
    case FirewallOutcome::kNotNeeded:
      return "notNeeded";
    case FirewallOutcome::kPresent:
      return "present";
    case FirewallOutcome::kAdded:
      return "added";
    case FirewallOutcome::kRefused:
      return "refused";
    case FirewallOutcome::kFailed:
      break;
  }
  return "failed";
}

std::string FirewallRuleArguments(std::string_view rule_name, std::string_view program_path) {
  const auto quotable = [](std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
      if (c == '"' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
  };
  if (!quotable(rule_name) || !quotable(program_path)) return {};
  // netsh reads name="..." and program="..." as one token each, the quotes
  // inside it; the path's backslashes reach it as they are.
  return "advfirewall firewall add rule name=\"" + std::string(rule_name) +
         "\" dir=in action=allow program=\"" + std::string(program_path) +
         "\" enable=yes profile=private protocol=TCP";
}

}  // namespace orvanta::platform
