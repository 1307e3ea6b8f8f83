// The loopback probe the desktop host uses to find the engine, and the
// address-literal test behind the API's DNS-rebinding guard.
#include "platform/net_probe.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace orvanta::testing {
namespace {

TEST(ProbeLocalPort, AnswersOnlyWhileSomethingListens) {
  SquattedPorts taken = SquatPortRange(1);
  ASSERT_NE(taken.first, 0);
  const auto port = static_cast<uint16_t>(taken.first);
  EXPECT_TRUE(platform::ProbeLocalPort(port));
  taken.squatters.clear();
  EXPECT_FALSE(platform::ProbeLocalPort(port));
}

TEST(IsIpAddressLiteral, AcceptsDottedIpv4AndBareIpv6Only) {
  const struct {
    std::string text;
    bool literal;
  } cases[] = {
      {"127.0.0.1", true},
      {"192.168.1.20", true},
      {"::1", true},
      {"fe80::1c2:3ff:fe4d:5e6f", true},
      {"localhost", false},
      {"", false},
      {"192.168.1", false},
      {"256.1.1.1", false},
      {"192.168.1.20:19017", false},
      {"[::1]", false},
      {" 127.0.0.1", false},
      {"evil.example", false},
      {std::string("127.0.0.1\0.evil.example", 23), false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::IsIpAddressLiteral(c.text), c.literal) << c.text;
}

}  // namespace
}  // namespace orvanta::testing
