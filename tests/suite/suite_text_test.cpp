/*
 * Checks the suite's text helpers one by one against fixed inputs and expected outputs: phone
 * normalisation, secret masking, URL and HTML escaping, SHA-256 digests, machine identifiers, LAN
 * address choice and raw query lookup.
 */
#include "suite/suite_text.h"

#include <gtest/gtest.h>

namespace orvanta {
namespace {

TEST(SuiteText, PhonesTakeTheInternationalForm) {
  const struct {
    const char* input;
    const char* expected;
  } cases[] = {
      {"0712 345 678", "+254712345678"},     {"254712345678", "+254712345678"},
      {"712345678", "+254712345678"},        {"110345678", "+254110345678"},
      {"+44 20 7946 0958", "+442079460958"}, {"no digits", ""},
      {"812345678", "+812345678"},           {"0812", "+0812"},
  };
  // A leading 0 becomes 254, and nine digits starting with 7 or 1 get 254 in front; 812345678 and
  // the four-digit 0812 only gain a plus.
  for (const auto& c : cases) EXPECT_EQ(NormalizeSuitePhone(c.input), c.expected) << c.input;
  EXPECT_EQ(DigitsOnly("a1-2 3"), "123");
}

TEST(SuiteText, SecretsKeepAtLeastEightCharactersHidden) {
  EXPECT_EQ(MaskSecret("   "), "");
  EXPECT_EQ(MaskSecret("short"), "********");
  EXPECT_EQ(MaskSecret("0123456789abcdef"), "********");  // 16: nothing shown
  // Trimmed to 22 characters, the first five and last four show, leaving 13 hidden.
  EXPECT_EQ(MaskSecret("  sk_live_0123456789WXYZ "), "sk_li...WXYZ");
}

TEST(SuiteText, EscapingAndDigests) {
  // é is encoded as its two UTF-8 bytes, the slash is escaped, and ~-._ stay as they are.
  EXPECT_EQ(UrlEncode("a b/é~-._"), "a%20b%2F%C3%A9~-._");
  EXPECT_EQ(HtmlEscapeText("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");
  EXPECT_EQ(Sha256HexLower("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SuiteText, MachineIdentifierJoinsTheFourVariablesAndTheFolder) {
  // COMPUTERNAME PC1, no HOSTNAME or USER, USERNAME ann.
  EXPECT_EQ(MachineIdentifierFor({"PC1", "", "", "ann"}, "C:\\Apps\\Orvanta\\"),
            "TVM-3DE9AD267C9C");
  EXPECT_EQ(MachineIdentifierFor({"host", "box", "ann", ""}, "/opt/orvanta/"), "TVM-805080970D27");
  // Moving the program changes the identifier.
  EXPECT_NE(MachineIdentifierFor({"host", "box", "ann", ""}, "/srv/orvanta/"), "TVM-805080970D27");
}

TEST(SuiteText, LanAddressIsTheFirstPrivateOneElseLoopback) {
  EXPECT_EQ(ChooseLanAddress({"127.0.0.1", "169.254.3.4", "10.0.0.5", "192.168.1.9"}), "10.0.0.5");
  EXPECT_EQ(ChooseLanAddress({"172.17.0.2"}), "172.17.0.2");
  EXPECT_EQ(ChooseLanAddress({"172.16.0.9", "10.1.1.1"}), "172.16.0.9");
  EXPECT_EQ(ChooseLanAddress({"172.31.255.1"}), "172.31.255.1");
  // Public addresses that only begin alike.
  EXPECT_EQ(ChooseLanAddress({"172.32.0.1", "172.15.9.9", "172.2.0.1", "8.8.8.8"}), "127.0.0.1");
  // Link-local 169.254 addresses are passed over.
  EXPECT_EQ(ChooseLanAddress({"169.254.10.1", "8.8.8.8"}), "127.0.0.1");
  EXPECT_EQ(ChooseLanAddress({}), "127.0.0.1");
}

TEST(SuiteText, QueryValuesAreTakenUndecoded) {
  EXPECT_EQ(QueryValue("a=1&_tvn_tok=X%20Y&b=", "_tvn_tok"), "X%20Y");
  EXPECT_EQ(QueryValue("a=1&b=", "b"), "");
  // Keys must match whole: ab does not match a.
  EXPECT_EQ(QueryValue("ab=1", "a"), "");
  EXPECT_EQ(QueryValue("", "a"), "");
}

}  // namespace
}  // namespace orvanta
