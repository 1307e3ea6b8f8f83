// Letting phones and computers on a private network reach this program
// through the system's firewall, asked for once when the owner shares the
// books. On Windows an inbound rule for this program on private networks,
// added by `netsh advfirewall` with the user's consent (one elevation
// prompt), so Windows' own "blocked some features" alert never appears; on
// other systems nothing is asked (their firewalls are the administrator's
// business) and the outcome says so.
#pragma once

#include <string>
#include <string_view>

namespace orvanta::platform {

enum class FirewallOutcome {
  kNotNeeded,  // this system asks nothing of the program
  kPresent,    // a rule for this program was there already
  kAdded,      // the user agreed and the rule was added
  kRefused,    // the user declined the elevation prompt
  kFailed,     // the rule could not be added (the detail is in `detail`)
};

// The outcome's stable name in answers: "notNeeded", "present", "added",
// "refused", "failed".
const char* FirewallOutcomeName(FirewallOutcome outcome);

// netsh's command line (after the program name) that adds the rule named
// `rule_name` for `program_path`: inbound TCP, private networks only. Empty
// when either holds a double quote or a control character, which no Windows
// path or rule name of ours can hold and which would end netsh's quoting.
std::string FirewallRuleArguments(std::string_view rule_name, std::string_view program_path);

// Adds the rule for this program unless one is there already; waits for the
// user's answer to the prompt. `detail` receives what went wrong.
FirewallOutcome AllowOnPrivateNetworks(std::string_view rule_name, std::string& detail);

}  // namespace orvanta::platform
