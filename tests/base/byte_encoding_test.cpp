/*
 * Tests the hex and Base64 codecs and the digest comparison. Hex encodes in lower case and decodes
 * either case, and a refused decode leaves the output string as it was. The whole-text Base64
 * helpers are checked against the standard vectors. The streaming Base64Decoder and Base64Encoder
 * must give the whole-text result however the input is split, with the verdict formed from every
 * Add plus Finish. SameHexDigest compares trimmed, case-folded texts of 64 digits.
 */
#include "base/byte_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

TEST(HexTest, EncodesLowerCaseAndDecodesEitherCase) {
  // The input is built with an explicit length of 4 because the leading NUL would end a plain
  // C-string constructor at once.
  EXPECT_EQ(HexEncode(std::string("\x00\x7f\x80\xff", 4)), "007f80ff");
  std::string bytes;
  ASSERT_TRUE(HexDecode("007F80fF", bytes));
  EXPECT_EQ(bytes, std::string("\x00\x7f\x80\xff", 4));
}

TEST(HexTest, RefusesEmptyOddAndForeignDigitsLeavingOutputAlone) {
  // Each case is refused: empty text, an odd count of digits, a non-hex letter, an inner space and
  // a sign.
  for (const char* bad : {"", "abc", "0g", "12 4", "-1"}) {
    std::string bytes = "kept";
    EXPECT_FALSE(HexDecode(bad, bytes)) << bad;
    EXPECT_EQ(bytes, "kept") << bad;
  }
}

// RFC 4648 section 10 test vectors, both ways.
TEST(Base64Test, StandardVectorsBothWays) {
  const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Base64EncodeBytes(plain), encoded);
    // The output starts as "x" so a pass shows decoding replaces the string rather than appending
    // to it.
    std::string bytes = "x";
    ASSERT_TRUE(Base64DecodeText(encoded, bytes)) << encoded;
    EXPECT_EQ(bytes, plain);
  }
  // Both characters beyond the letters and digits, and bytes above 127.
  EXPECT_EQ(Base64EncodeBytes("\xfb\xff\xbf"), "+/+/");
}

TEST(Base64Test, DecoderTrimsAndSkipsCharactersOutsideTheAlphabet) {
  std::string bytes;
  ASSERT_TRUE(Base64DecodeText("  Zm9v\r\nYmFy\n", bytes));
  EXPECT_EQ(bytes, "foobar");
  // Text of nothing but whitespace decodes to an empty result and is still accepted.
  ASSERT_TRUE(Base64DecodeText(" \n ", bytes));
  EXPECT_EQ(bytes, "");
  ASSERT_TRUE(Base64DecodeText("Zm8", bytes));  // fill left off
  EXPECT_EQ(bytes, "fo");
}

TEST(Base64Test, RefusesTextsThatAreNoEncoding) {
  // "Z" and "Zm9vY" leave one lone character, which cannot make a byte. The other cases put fill
  // in the wrong amount or place, or have data after it. "Zh==" and "Zm9=" set the bits the last
  // byte leaves unused.
  for (const char* bad :
       {"Z", "Zm9vY", "Zg=", "Zg===", "Zg==Zg==", "=Zg", "Zh==", "Zm9=", "Zm8=A"}) {
    std::string bytes = "kept";
    EXPECT_FALSE(Base64DecodeText(bad, bytes)) << bad;
    EXPECT_EQ(bytes, "kept") << bad;
  }
}

// Text cut anywhere, or fed a character at a time, decodes and is judged
// exactly as the whole text is; bytes cut anywhere encode to the same text.
TEST(Base64Test, PiecesAnywhereGiveTheWholeResult) {
  // Valid and invalid texts are mixed so the streaming verdict is compared as well as the bytes.
  for (const std::string text : {"Zm9vYmFy", "Zm9vYg==", "Zm9vYmE=", " Zm9v\r\nYmFy\n", "Zm8", "",
                                 "Zg=", "Zg==Zg==", "Zm9vY", "Zh==", "+/+/", "Zm8=A"}) {
    std::string whole;
    const bool whole_ok = Base64DecodeText(text, whole);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      Base64Decoder decoder;
      std::string bytes;
      const bool fed =
          decoder.Add(text.substr(0, cut), bytes) & decoder.Add(text.substr(cut), bytes);
      EXPECT_EQ(fed && decoder.Finish(), whole_ok) << text << " cut at " << cut;
      if (whole_ok) {
        EXPECT_EQ(bytes, whole) << text << " cut at " << cut;
      }
    }
    Base64Decoder one_by_one;
    std::string bytes;
    bool fed = true;
    // Add is written first in the && so it still runs after an earlier refusal.
    for (const char c : text) fed = one_by_one.Add(std::string_view(&c, 1), bytes) && fed;
    EXPECT_EQ(fed && one_by_one.Finish(), whole_ok) << text;
  }
  const std::string bytes = "\x00\xff\x10 Karibu sana\xfb\xbf";
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut)
    for (std::size_t second = cut; second <= bytes.size(); ++second) {
      // Two cut points give three pieces of every length, including empty ones, so the encoder
      // must carry leftover bytes between Add calls.
      Base64Encoder encoder;
      std::string text;
      encoder.Add(bytes.substr(0, cut), text);
      encoder.Add(bytes.substr(cut, second - cut), text);
      encoder.Add(bytes.substr(second), text);
      encoder.Finish(text);
      EXPECT_EQ(text, Base64EncodeBytes(bytes)) << cut << " " << second;
    }
}

TEST(SameHexDigestTest, ComparesTrimmedLowerCasedSixtyFourDigits) {
  const std::string a(64, 'a');
  // A leading space and a trailing newline are trimmed, and upper-case digits equal lower-case
  // ones.
  EXPECT_TRUE(SameHexDigest(a, " " + std::string(64, 'A') + "\n"));
  std::string last_differs = a;
  last_differs.back() = 'b';
  // A difference in the last digit is caught, and the next case checks the first digit as well.
  EXPECT_FALSE(SameHexDigest(a, last_differs));
  std::string first_differs = a;
  first_differs.front() = 'b';
  EXPECT_FALSE(SameHexDigest(a, first_differs));
  // Equal but not digest-sized texts are never the same digest.
  EXPECT_FALSE(SameHexDigest(std::string(63, 'a'), std::string(63, 'a')));
  EXPECT_FALSE(SameHexDigest("", ""));
}

}  // namespace
}  // namespace orvanta
