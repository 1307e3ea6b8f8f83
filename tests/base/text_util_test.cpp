// The line and UTF-8 rules shared by statement import, exports and renderers.
#include "base/text_util.h"

#include <gtest/gtest.h>

namespace orvanta {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitLines, BreaksAtEveryLineEndingWithoutATrailingEmptyLine) {
  // "\r\n" counts as one break, not a "\r" followed by a "\n", so no empty line appears between a
  // and b.
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\n"), (Lines{"a"}));
  // Only the final line ending is dropped, so a blank line before it stays as an empty string.
  EXPECT_EQ(SplitLines("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(SplitLines("\r\n\r\nx"), (Lines{"", "", "x"}));
  // Empty input gives no lines at all, not one empty line.
  EXPECT_EQ(SplitLines(""), Lines{});
}

TEST(AppendUtf8, WritesEachLengthAndReplacesWhatIsNoCharacter) {
  const std::pair<std::uint32_t, std::string> cases[] = {
      {0x41, "A"},
      {0xE9, "\xc3\xa9"},
      {0x20AC, "\xe2\x82\xac"},
      {0x1F600, "\xf0\x9f\x98\x80"},
      {0xD800, "\xef\xbf\xbd"},    // a surrogate alone
      {0x110000, "\xef\xbf\xbd"},  // past the last code point
  };
  for (const auto& [code_point, bytes] : cases) {
    // Starting from "x" checks that AppendUtf8 adds to the string instead of replacing it.
    std::string out = "x";
    AppendUtf8(code_point, out);
    EXPECT_EQ(out, "x" + bytes) << code_point;
  }
  EXPECT_EQ(JsonEscapedCharacter('n'), '\n');
  EXPECT_EQ(JsonEscapedCharacter('/'), '/');
  // 'u' gives -1, the same as an unknown letter such as 'q'.
  EXPECT_EQ(JsonEscapedCharacter('u'), -1);
  EXPECT_EQ(JsonEscapedCharacter('q'), -1);
}

// A bad sequence is replaced byte by byte: the two-byte overlong input yields two replacements and
// the three-byte surrogate yields three.
TEST(ValidUtf8, KeepsWellFormedTextAndReplacesEveryStrayByte) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"Wanjiku \xE2\x80\x94 Nairobi", "Wanjiku \xE2\x80\x94 Nairobi"},
      {"caf\xE9", "caf\xEF\xBF\xBD"},                            // Latin-1 byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong '/'
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // emoji
      {"\xE2\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orvanta
