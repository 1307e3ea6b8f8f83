// The cent rules every figure of the book is judged by. Amounts are rounded to
// the cent before they are compared, so a tolerance just under a cent (or just
// under half a cent) absorbs the error of binary fractions without ever
// letting a real cent through. The SQL conditions are built from the same
// text, so the book's queries and the C++ tests can never disagree.
#pragma once

#include <cmath>
#include <string>
#include <string_view>

namespace orvanta {

namespace money_rules_detail {

// The value of a plain decimal literal ("0.009"): the integer of its digits
// divided once by a power of ten, which rounds exactly as the compiler rounds
// the same literal.
constexpr double ParseDecimal(std::string_view text) {
  double digits = 0;
  double scale = 1;
  bool fraction = false;
  for (char c : text) {
    if (c == '.') {
      fraction = true;
      continue;
    }
    digits = digits * 10 + (c - '0');
    if (fraction) scale *= 10;
  }
  return digits / scale;
}

}  // namespace money_rules_detail

// Just under a cent: an amount given, an invoice balance or a revenue figure
// above it is a real amount; at or below it, nothing is left.
inline constexpr std::string_view kCentToleranceText = "0.009";
inline constexpr double kCentTolerance = money_rules_detail::ParseDecimal(kCentToleranceText);

// Just under half a cent: a posted line side, a VAT figure or a closing
// balance above it counts; at or below it, it is zero.
inline constexpr std::string_view kHalfCentToleranceText = "0.004";
inline constexpr double kHalfCentTolerance =
    money_rules_detail::ParseDecimal(kHalfCentToleranceText);

static_assert(kCentTolerance == 0.009 && kHalfCentTolerance == 0.004);

// Debit and credit totals that differ by less than half a cent balance.
inline constexpr double kBalanceTolerance = 0.005;
// The balance sheet's equation holds when its two sides differ by less than a cent.
inline constexpr double kEquationTolerance = 0.01;

// An amount the user gave (or a figure the books hold) that is more than nothing.
inline bool IsPresentAmount(double amount) {
  return amount > kCentTolerance;
}

// An invoice is open while its balance exceeds the cent tolerance.
inline bool IsOpenBalance(double balance) {
  return balance > kCentTolerance;
}

// A payment or credit that would take more than the open balance (already
// rounded to the cent) leaves the invoice overpaid.
inline bool ExceedsOpenBalance(double amount, double rounded_balance) {
  return amount > rounded_balance + kCentTolerance;
}

// A debit or credit side of a journal line, or a closing balance, that is
// worth showing and posting.
inline bool IsNonZeroLine(double amount) {
  return amount > kHalfCentTolerance;
}

// A VAT figure that is worth a line of its own.
inline bool IsNonZeroVat(double vat) {
  return vat > kHalfCentTolerance;
}

// An account's closing balance from net = debits - credits (rounded): on the
// debit side, on the credit side, or on neither when under half a cent.
struct ClosingBalance {
  double debit = 0;
  double credit = 0;
};
inline ClosingBalance SplitClosingBalance(double net) {
  ClosingBalance closing;
  if (IsNonZeroLine(net)) {
    closing.debit = net;
  } else if (IsNonZeroLine(-net)) {
    closing.credit = std::fabs(net);
  }
  return closing;
}

// A journal entry's debit and credit totals agree when they differ by no
// more than rounding.
inline bool IsEntryBalanced(double total_debit, double total_credit) {
  return !IsNonZeroLine(std::fabs(total_debit - total_credit));
}

// Two totals that agree to the cent.
inline bool AreBalanced(double a, double b) {
  return std::fabs(a - b) < kBalanceTolerance;
}

// The SQL condition "column > 0.009": the rows whose amount in column is open
// by the same rule as IsOpenBalance.
inline std::string OpenBalanceSql(std::string_view column) {
  return std::string(column) + " > " + std::string(kCentToleranceText);
}

// The SQL condition "column > 0.004", the rule of IsNonZeroVat.
inline std::string NonZeroVatSql(std::string_view column) {
  return std::string(column) + " > " + std::string(kHalfCentToleranceText);
}

}  // namespace orvanta
