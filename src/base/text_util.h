// Small text helpers that every layer shares. ASCII rules
// throughout: upper-casing leaves other bytes alone, trimming removes spaces
// and control characters (bytes 0 to 32) at both ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta {

// Characters (code points) of UTF-8 text, for length rules given in
// characters (passphrases, room codes, a line's description).
std::size_t CharacterCount(std::string_view text);

// The UTF-8 bytes of a Unicode code point appended to `out`; a surrogate or
// a value past U+10FFFF is written as U+FFFD.
void AppendUtf8(std::uint32_t code_point, std::string& out);

// The character a one-letter JSON escape stands for (the letter after the
// backslash: " \ / b f n r t), or -1 for any other letter ("u" included).
int JsonEscapedCharacter(char letter);

std::string Trim(std::string_view s);
std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);
// Trim then upper-case: how modes, keywords and payment references are read.
inline std::string TrimUpper(std::string_view s) {
  return UpperAscii(Trim(s));
}
bool ContainsText(std::string_view haystack, std::string_view needle);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// Every byte but A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex): a value made
// safe for a URL's query or one path segment.
std::string UrlEncode(std::string_view text);

// Text split into lines at CR LF, LF or CR. A final line break does not start
// another (empty) line: "a\nb\n" is {"a", "b"}.
std::vector<std::string> SplitLines(std::string_view text);
// The same rule one line at a time, without copying: the line that starts at
// `pos` (its break excluded), `pos` moved past its break. False at the end.
bool NextLine(std::string_view text, size_t& pos, std::string_view& line);

// Length of the well-formed UTF-8 sequence that starts at s[i] (no overlong
// forms, no surrogates, nothing above U+10FFFF), or 0 when none starts there.
size_t Utf8SequenceLength(std::string_view s, size_t i);
// The text with every byte outside a well-formed sequence replaced by U+FFFD.
std::string ValidUtf8(std::string_view s);

// printf-style formatting into a std::string (locale-independent for the
// conversions this code uses: %s, %d, %.0f of whole numbers).
std::string StrFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace orvanta
