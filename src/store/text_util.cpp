/*
 * Small ASCII text helpers: trimming, case changes that touch only the letters a–z and A–Z, a
 * substring test, a case-blind comparison and printf-style formatting into a std::string.
 */
#include "store/text_util.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace orvanta {

std::string Trim(std::string_view s) {
  // Every byte at or below 32 counts as blank (space, tab, newline, other control bytes). The
  // unsigned cast keeps bytes of 128 and above, such as UTF-8, from reading as negative and being
  // trimmed. An all-blank input gives "".
  size_t b = 0;
  size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ContainsText(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Comparing sizes first skips both upper-case copies when the lengths differ. Only ASCII letters
  // fold, so other bytes must match exactly.
  return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

std::string StrFormat(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The first vsnprintf only measures, and it uses a copy because it consumes the list. A negative
  // n (format error) leaves the result empty. The extra byte holds the terminator, which the last
  // resize drops.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

}  // namespace orvanta
