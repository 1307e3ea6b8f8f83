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

// "1234567" -> "1,234,567".
std::string GroupDigits(const std::string& digits) {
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
  return RoundToCent(amount);
}

bool TAccountingDB::CheckAmountCap(std::initializer_list<double> amounts, std::string& error) {
  for (const double amount : amounts) {
    // Infinity is beyond the cap too; NaN is left to the "greater than 0" checks.
    if (std::fabs(amount) > kMaxAmountKES) {
      error = "Amount is too large.";
      return false;
    }
  }
  return true;
}

std::string TAccountingDB::FormatKES(double amount) {
  if (!std::isfinite(amount)) amount = 0;
  // Work in whole cents so that the printed figure is exactly the rounded one.
  const double cents_d = std::nearbyint(std::fabs(amount) * 100.0);
  std::string whole;
  uint64_t cents = 0;
  if (cents_d < 1.8e19) {
    const auto all_cents = static_cast<uint64_t>(cents_d);
    whole = std::to_string(all_cents / 100);
    cents = all_cents % 100;
  } else {
    // Past what 64 bits of cents hold, a double has no cents left to print;
    // its whole shillings still print in full rather than as nothing.
    whole = StrFormat("%.0f", std::nearbyint(std::fabs(amount)));
  }
  std::string text = GroupDigits(whole) + "." + (cents < 10 ? "0" : "") + std::to_string(cents);
  // A figure under half a cent below zero prints as KES 0.00, without a sign.
  return (amount < -kHalfCentTolerance ? "-KES " : "KES ") + text;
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

// The same for whole numbers past 64 bits (no real book's, but never spelt as
// nothing): the millions above that range are spelt the same way again.
std::string LargeWholeToWords(double whole) {
  if (whole < 9.0e18) return WholeToWords(static_cast<int64_t>(whole));
  const double millions = std::floor(whole / 1e6);
  std::string words = LargeWholeToWords(millions) + " Million";
  const auto rest = static_cast<int64_t>(std::fmod(whole, 1e6));
  if (rest > 0) words += " " + WholeToWords(rest);
  return words;
}

}  // namespace

std::string TAccountingDB::AmountInWords(double amount) {
  double a = std::fabs(amount);
  if (!std::isfinite(a)) a = 0;  // no amount at all
  if (a >= 9.0e18) {
    // No cents survive at this size; the whole shillings are spelt out.
    return "Kenya Shillings " + LargeWholeToWords(std::nearbyint(a)) + " Only";
  }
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
