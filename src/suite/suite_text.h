// Small text operations shared by the suite services: phone numbers in the
// international form, secrets shown masked, URL and HTML escaping, digests,
// and the rules behind the installation's identity (machine identifier, LAN
// address). All are pure functions of their input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_util.h"  // UrlEncode, CharacterCount

namespace orvanta {

// The characters "0" to "9" of `text`, in order.
std::string DigitsOnly(std::string_view text);

// "0712..." and "254712..." and "712..." become "+254712..."; any other
// digits become "+" and the digits; no digits give "".
std::string NormalizeSuitePhone(std::string_view text);
// "" for blank text, "********" up to 16 characters, else the first 5 and
// last 4 characters around "...", so at least 8 characters stay hidden.
std::string MaskSecret(std::string_view text);
// & < > " ' as entities.
std::string HtmlEscapeText(std::string_view text);
// SHA-256 of the bytes as 64 lower-case hex digits.
std::string Sha256HexLower(std::string_view text);
// The bytes as lower- or upper-case hex digits.
std::string HexText(std::string_view bytes, bool upper);

// "TVM-" and 12 upper-case hex digits of the digest of the four
// environment values (COMPUTERNAME, HOSTNAME, USER, USERNAME) and the
// application folder, joined by "|".
std::string MachineIdentifierFor(const std::vector<std::string>& environment_values,
                                 std::string_view app_dir);
// The first address that begins with "192.168.", "10." or "172.", else
// "127.0.0.1".
std::string ChooseLanAddress(const std::vector<std::string>& addresses);

// The value of `name` in a raw query string (name=value pairs joined by
// "&"), not percent-decoded; "" when absent.
std::string QueryValue(std::string_view raw_query, std::string_view name);

}  // namespace orvanta
