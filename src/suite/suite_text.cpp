/*
 * Pure text helpers: phone numbers in a "+254" form, masked secrets, HTML escaping, hex digests, a
 * machine identifier hashed from environment values, the first private LAN address in a list, and
 * one value from a raw query string.
 */
#include "suite/suite_text.h"

#include "base/text_util.h"
#include "platform/crypto.h"

namespace orvanta {

std::string DigitsOnly(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits.push_back(c);
  return digits;
}

std::string NormalizeSuitePhone(std::string_view text) {
  // The cases are tried in order on the digits alone. "0712 345 678" gives "+254712345678", and so
  // does "712345678". "44 20 7946 0000" falls through to "+442079460000".
  const std::string d = DigitsOnly(text);
  if (d.size() == 10 && d[0] == '0') return "+254" + d.substr(1);
  if (d.size() == 12 && d.starts_with("254")) return "+" + d;
  if (d.size() == 9 && (d[0] == '7' || d[0] == '1')) return "+254" + d;
  if (d.empty()) return "";
  return "+" + d;
}

std::string MaskSecret(std::string_view text) {
  // The text is trimmed first. A 20-character key shows 9 characters and hides 11.
  const std::string t = Trim(text);
  if (t.empty()) return "";
  if (t.size() <= 16) return "********";
  return t.substr(0, 5) + "..." + t.substr(t.size() - 4);
}

std::string HtmlEscapeText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string HexText(std::string_view bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // The cast keeps bytes from 0x80 upward from indexing with a negative value. For example, 0xAB
    // gives "ab".
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
  }
  return out;
}

std::string Sha256HexLower(std::string_view text) {
  return HexText(platform::Sha256(text), false);
}

std::string MachineIdentifierFor(const std::vector<std::string>& environment_values,
                                 std::string_view app_dir) {
  std::string joined;
  // Every value is followed by "|", even an empty one. So {"PC1","","u1",""} and "/opt/app" give
  // "PC1||u1||/opt/app". The first 12 lower-case hex digits of the prefixed digest are then
  // upper-cased.
  for (const std::string& value : environment_values) joined += value + "|";
  joined += app_dir;
  return "TVM-" + UpperAscii(Sha256HexLower("TAVUNI_HW|" + joined).substr(0, 12));
}

std::string ChooseLanAddress(const std::vector<std::string>& addresses) {
  for (const std::string& address : addresses) {
    const std::string a = Trim(address);
    if (a.starts_with("192.168.") || a.starts_with("10.")) return a;
    // 172.16.0.0 to 172.31.255.255; the rest of 172. is public.
    if (a.starts_with("172.")) {
      const std::size_t dot = a.find('.', 4);
      const std::string second = a.substr(4, dot == std::string::npos ? 0 : dot - 4);
      if (second.size() == 2 && second >= "16" && second <= "31") return a;
    }
  }
  return "127.0.0.1";
}

std::string QueryValue(std::string_view raw_query, std::string_view name) {
  size_t start = 0;
  // The "<=" means that an empty pair after a trailing "&" is still read. The first matching name
  // wins, so "a=1&a=3" gives "1". A pair without "=" never matches.
  while (start <= raw_query.size()) {
    size_t end = raw_query.find('&', start);
    if (end == std::string_view::npos) end = raw_query.size();
    const std::string_view pair = raw_query.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name)
      return std::string(pair.substr(eq + 1));
    start = end + 1;
  }
  return "";
}

}  // namespace orvanta
