// The firewall rule's command line: each value inside netsh's quotes whole,
// whatever the path holds, and nothing given to netsh that could end the
// quoting early.
#include "platform/firewall.h"

#include <gtest/gtest.h>

namespace orvanta::platform {
namespace {

TEST(FirewallRuleTest, TheRuleNamesThisProgramOnPrivateNetworksOnly) {
  const struct {
    const char* program;
    const char* expected;  // empty: refused
  } cases[] = {
      {R"(C:\Orvanta\orvanta.exe)",
       R"(advfirewall firewall add rule name="Orvanta" dir=in action=allow program="C:\Orvanta\orvanta.exe" enable=yes profile=private protocol=TCP)"},
      // Blanks, an ampersand, brackets and letters outside the code page
      // stay inside the quotes as they are.
      {"C:\\Users\\Wanjiru & Mūthoni (Duka)\\Orvanta 2\\orvanta.exe",
       "advfirewall firewall add rule name=\"Orvanta\" dir=in action=allow "
       "program=\"C:\\Users\\Wanjiru & Mūthoni (Duka)\\Orvanta 2\\orvanta.exe\" enable=yes "
       "profile=private protocol=TCP"},
      {R"(C:\odd"name\orvanta.exe)", ""},
      {"C:\\line\nbreak\\orvanta.exe", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FirewallRuleArguments("Orvanta", c.program), c.expected) << c.program;
  EXPECT_EQ(FirewallRuleArguments("Or\"vanta", R"(C:\Orvanta\orvanta.exe)"), "");
}

}  // namespace
}  // namespace orvanta::platform
