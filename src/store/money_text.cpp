// How the books round, print and spell Kenya Shilling amounts, and how phone
// numbers and reference codes are normalised. Pure functions: no database and
// no dependence on the process locale.
#include <cmath>
#include <cstdint>
#include <string>

#include "base/text_util.h"
#include "store/accounting_db.h"
#include "store/money_rules.h"

namespace orvanta {

namespace {

constexpr const char* kUnits[20] = {"",        "One",     "Two",       "Three",    "Four",
                                    "Five",    "Six",     "Seven",     "Eight",    "Nine",
                                    "Ten",     "Eleven",  "Twelve",    "Thirteen", "Fourteen",
                                    "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
constexpr const char* kTens[10] = {"",      "",      "Twenty",  "Thirty", "Forty",
                                   "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

// Nearest integer with ties to even (the default floating-point rounding mode).
int64_t RoundHalfEven(double x) {
  return static_cast<int64_t>(std::nearbyint(x));
}

std::string GroupDigits(uint64_t whole) {
  std::string digits = std::to_string(whole);
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

double TAccountingDB::RoundMoney(double amount) {
  // Money is never infinite or undefined: such a value (an absurd number from
  // outside) counts as nothing, and every check downstream refuses it.
  if (!std::isfinite(amount)) return 0.0;
  return std::nearbyint(amount * 100.0) / 100.0;
}

std::string TAccountingDB::FormatKES(double amount) {
  if (!std::isfinite(amount)) amount = 0;
  // Work in whole cents so that the printed figure is exactly the rounded one.
  const double cents_d = std::nearbyint(std::fabs(amount) * 100.0);
  // Beyond about 1.8e17 shillings the cents no longer fit; such figures never
  // come from a real book, but must not make the formatting undefined.
  const uint64_t cents =
      std::isfinite(cents_d) && cents_d < 1.8e19 ? static_cast<uint64_t>(cents_d) : 0;
  std::string text =
      GroupDigits(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100);
  return (IsNonZeroLine(-amount) ? "-KES " : "KES ") + text;
}

std::string TAccountingDB::GroupToWords(int n) {
  std::string out;
  if (n < 0 || n > 1999) return out;
  if (n > 99) {
    out += kUnits[n / 100];
    out += " Hundred";
    n %= 100;
    if (n > 0) out += ' ';
  }
  if (n > 19) {
    out += kTens[n / 10];
    if (n % 10 > 0) {
      out += '-';
      out += kUnits[n % 10];
    }
  } else if (n > 0) {
    out += kUnits[n];
  }
  return out;
}

namespace {

// Words for a whole number of shillings, in groups of millions (not reduced
// modulo 1000, so 1,250,000,000 reads "Twelve Hundred Fifty Million"),
// thousands and units. A millions group beyond 1999 has no hundreds word of
// its own, so it is spelt the same way again ("Two Thousand Five Hundred
// Million") instead of being lost.
std::string WholeToWords(int64_t whole) {
  std::string words;
  auto append = [&words](const std::string& part) {
    if (!words.empty()) words += ' ';
    words += part;
  };
  const int64_t millions = whole / 1000000;
  const int64_t thousands = (whole / 1000) % 1000;
  const int64_t units = whole % 1000;
  if (millions > 1999) {
    append(WholeToWords(millions) + " Million");
  } else if (millions > 0) {
    append(TAccountingDB::GroupToWords(static_cast<int>(millions)) + " Million");
  }
  if (thousands > 0) append(TAccountingDB::GroupToWords(static_cast<int>(thousands)) + " Thousand");
  if (units > 0) append(TAccountingDB::GroupToWords(static_cast<int>(units)));
  return words;
}

}  // namespace

std::string TAccountingDB::AmountInWords(double amount) {
  double a = std::fabs(amount);
  if (!std::isfinite(a) || a >= 9.0e18) a = 0;  // no real amount; keeps the conversion defined
  int64_t whole = static_cast<int64_t>(a + 0.0001);
  int64_t cents = RoundHalfEven((a - static_cast<double>(whole)) * 100.0);
  if (cents >= 100) {
    whole += 1;
    cents = 0;
  }
  if (cents < 0) cents = 0;  // a - whole is negative only within the 0.0001 nudge
  const std::string words = whole == 0 ? "Zero" : WholeToWords(whole);
  if (cents < 1) return "Kenya Shillings " + words + " Only";
  return "Kenya Shillings " + words + " and " + std::to_string(cents) + "/100 Only";
}

std::string TAccountingDB::NormalizeKenyanPhone(const std::string& s) {
  std::string digits;
  for (char c : s)
    if (c >= '0' && c <= '9') digits += c;
  if (digits.size() == 10 && digits[0] == '0') return "+254" + digits.substr(1);
  if (digits.size() == 12 && digits.compare(0, 3, "254") == 0) return "+" + digits;
  if (digits.size() == 9 && (digits[0] == '7' || digits[0] == '1')) return "+254" + digits;
  return Trim(s);
}

std::string TAccountingDB::NormalizeRefCode(const std::string& s) {
  std::string out;
  for (char c : UpperAscii(s))
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

}  // namespace orvanta
