/*
 * Checks IsLoopbackAddress. Any 127.x.x.x address, ::1 and its IPv4-mapped form count as loopback;
 * empty, private, link-local, unspecified and malformed addresses do not.
 */
#include "base/peer_address.h"

#include <gtest/gtest.h>

namespace orvanta {
namespace {

TEST(PeerAddress, OnlyLoopbackAddressesAreThisComputer) {
  for (const char* here : {"127.0.0.1", "127.0.0.2", "127.255.0.9", "::1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(IsLoopbackAddress(here)) << here;
  for (const char* other : {"", "192.168.1.30", "10.0.0.1", "::ffff:10.0.0.1", "fe80::1",
                            "::", "0.0.0.0", "1270.0.0.1", "::2"})
    EXPECT_FALSE(IsLoopbackAddress(other)) << other;
}

}  // namespace
}  // namespace orvanta
