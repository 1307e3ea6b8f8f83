// Text helpers private to the renderers: counting and cutting UTF-8 text by
// whole characters, and number text that never depends on the process locale.
//
// A "character" is one UTF-8 sequence: a lead byte with the continuation bytes
// it announces. A byte that does not start a well-formed sequence counts as a
// character of its own and is passed through unchanged, so cutting never
// splits a well-formed sequence and never makes valid text invalid.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanta::render_text {

// Byte length of the character that starts at s[pos] (1 for a malformed byte).
size_t CharBytes(std::string_view s, size_t pos);
// Number of characters in s.
size_t CharCount(std::string_view s);
// The first n characters of s (all of s when it is shorter).
std::string FirstChars(std::string_view s, size_t n);
// s split into its characters, in order.
std::vector<std::string_view> SplitChars(std::string_view s);
// The Unicode scalar value of a character from SplitChars (the byte value for
// a malformed byte).
unsigned CodePoint(std::string_view ch);

// v with exactly `decimals` decimals and a full stop, no grouping, whatever
// the locale ("-58.50", "16.0", "1234.50"); a value that rounds to zero never
// prints with a minus sign.
std::string FixedDecimal(double v, int decimals);

// A stored date or time ("2026-11-05", "2026-11-05 14:05:09") in the date
// style the documents print: "dd/mm/yyyy" turns the leading date around
// ("05/11/2026 14:05:09"); any other style, or text that does not start with a
// yyyy-mm-dd date, is returned as it is.
std::string DocumentDate(std::string_view stored, std::string_view style);

}  // namespace orvanta::render_text
