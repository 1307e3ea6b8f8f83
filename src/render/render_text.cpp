/*
 * Counts, cuts and splits UTF-8 text by whole characters, and writes numbers and dates in fixed
 * forms the documents print. CharBytes is the single step every other text helper walks by, so a
 * malformed byte always moves the walk on by one byte. FixedDecimal and DocumentDate stand alone
 * and depend on no locale.
 */
#include "render/render_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "base/text_util.h"
#include "store/records.h"

namespace orvanta::render_text {

size_t CharBytes(std::string_view s, size_t pos) {
  const size_t len = Utf8SequenceLength(s, pos);
  // A zero length from Utf8SequenceLength is taken as one byte, so each loop below always advances
  // and a stray byte passes through as its own character.
  return len == 0 ? 1 : len;
}

size_t CharCount(std::string_view s) {
  size_t count = 0;
  for (size_t pos = 0; pos < s.size(); pos += CharBytes(s, pos)) ++count;
  return count;
}

std::string FirstChars(std::string_view s, size_t n) {
  size_t pos = 0;
  for (size_t taken = 0; taken < n && pos < s.size(); ++taken) pos += CharBytes(s, pos);
  return std::string(s.substr(0, pos));
}

std::vector<std::string_view> SplitChars(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t pos = 0; pos < s.size();) {
    const size_t len = CharBytes(s, pos);
    out.push_back(s.substr(pos, len));
    pos += len;
  }
  return out;
}

unsigned CodePoint(std::string_view ch) {
  if (ch.empty()) return 0;
  const unsigned char lead = static_cast<unsigned char>(ch[0]);
  if (ch.size() == 1) return lead;
  // The lead byte keeps only its payload bits for the announced length: for "é" (C3 A9), 0xC3 &
  // 0x1F is 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
  unsigned cp = lead & (ch.size() == 2 ? 0x1F : ch.size() == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < ch.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(ch[k]) & 0x3F);
  return cp;
}

std::string FixedDecimal(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  char buf[512];  // room for the largest double in fixed notation
  // The buffer is large enough for any finite double in fixed notation, so the failure branch
  // below only returns "0" if to_chars still reports an error.
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return "0";
  std::string out(buf, res.ptr);
  // A negative value that rounds to zero, such as -0.004 with 2 decimals, comes back as "-0.00";
  // only '0' and '.' follow the sign, so the sign is dropped.
  if (!out.empty() && out[0] == '-' && out.find_first_not_of("0.", 1) == std::string::npos)
    out.erase(0, 1);
  return out;
}

std::string DocumentDate(std::string_view stored, std::string_view style) {
  const auto digits = [&](size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
      if (stored[i] < '0' || stored[i] > '9') return false;
    return true;
  };
  // The size check runs first, so digits() only reads indexes below 10.
  const bool iso_date = stored.size() >= 10 && digits(0, 4) && stored[4] == '-' && digits(5, 2) &&
                        stored[7] == '-' && digits(8, 2);
  if (style != kDayFirstDateStyle || !iso_date) return std::string(stored);
  std::string shown;
  shown.reserve(stored.size());
  shown.append(stored.substr(8, 2)).append("/").append(stored.substr(5, 2)).append("/");
  // substr(10) keeps any time that follows the date.
  shown.append(stored.substr(0, 4)).append(stored.substr(10));
  return shown;
}

}  // namespace orvanta::render_text
