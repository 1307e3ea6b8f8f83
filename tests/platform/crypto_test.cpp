/*
 * Checks SHA-256, HMAC-SHA256 and PBKDF2-HMAC-SHA256 against known-answer vectors by comparing
 * their output as lowercase hex from a local helper, and checks that secure random draws have the
 * length asked for and differ from each other.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace orvanta::platform {
namespace {

// Turns each byte into two lowercase hex digits, high half first: byte 0xAB gives 0xAB >> 4 = 10,
// so "a", then 0xAB & 15 = 11, so "b".
std::string Hex(const std::string& bytes) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  // Reading the bytes as unsigned char keeps values above 127 from shifting into a negative index
  // into kDigits.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(Crypto, Sha256MatchesTheStandardVectors) {
  EXPECT_EQ(Hex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A million bytes run the hash over many blocks, not just the padded final one.
  EXPECT_EQ(Hex(Sha256(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Crypto, HmacSha256MatchesRfc4231) {
  // Test cases 1, 2 and 6 (a key longer than the block size).
  EXPECT_EQ(Hex(HmacSha256(std::string(20, '\x0b'), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(Hex(HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(Hex(HmacSha256(std::string(131, '\xaa'),
                           "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Crypto, Pbkdf2HmacSha256MatchesThePublishedVectors) {
  const struct {
    const char* secret;
    const char* salt;
    std::uint32_t iterations;
    std::size_t length;
    const char* derived;
  } cases[] = {
      // RFC 7914, section 11.
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d7"
       "7ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000, 64,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c"
       "9b3176a272bdebba1d078478f62b397f33c8d"},
      // The SHA-256 counterparts of RFC 6070's vectors: more rounds, and
      // an output longer than one block.
      {"password", "salt", 4096, 32,
       "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
  };
  // Lengths of 40 and 64 bytes need a second 32-byte block of output, cut to the length asked; 32
  // needs exactly one.
  for (const auto& c : cases)
    EXPECT_EQ(Hex(Pbkdf2HmacSha256(c.secret, c.salt, c.iterations, c.length)), c.derived)
        << c.secret << " " << c.iterations;
  // Zero iterations is refused with std::runtime_error instead of returning any output.
  EXPECT_THROW(Pbkdf2HmacSha256("pin", "salt", 0, 32), std::runtime_error);
}

TEST(Crypto, RandomBytesHaveTheAskedLengthAndDifferEachDraw) {
  EXPECT_TRUE(SecureRandomBytes(0).empty());
  const std::string a = SecureRandomBytes(33);
  const std::string b = SecureRandomBytes(33);
  EXPECT_EQ(a.size(), 33u);
  // Two independent 33-byte draws are equal with a chance of 2 to the minus 264, so this check
  // only fails if the draws are not random.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace orvanta::platform
