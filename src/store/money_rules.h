// The cent rules every figure of the book is judged by. The program computes
// in whole cents (Money), where a figure is zero, positive or equal to another
// exactly. Two kinds of figure are still judged in shillings, each by a named
// tolerance, because no rounding has happened to them yet:
//
//  - an amount as the user typed it, before it is rounded: it must be more
//    than 0.009, so a fraction of a cent that would round up to one (0.006)
//    is refused as nothing rather than taken as a cent;
//  - a figure as the book stores it, a REAL column read or compared by SQL
//    (the open-invoice index, the counting triggers, the lists): the book's
//    SQL conditions are fixed text in its stored format, and the C++ reading
//    of the same column applies the same text, so the book's queries and the
//    program never disagree about a row, even one a repair left off the cent.
#pragma once

#include <string>
#include <string_view>

#include "base/money.h"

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

// Just under a cent: an amount given or a stored invoice balance above it is
// a real amount; at or below it, nothing is left.
inline constexpr std::string_view kCentToleranceText = "0.009";
inline constexpr double kCentTolerance = money_rules_detail::ParseDecimal(kCentToleranceText);

// Just under half a cent: a stored VAT figure above it counts; at or below
// it, it is zero.
inline constexpr std::string_view kHalfCentToleranceText = "0.004";
inline constexpr double kHalfCentTolerance =
    money_rules_detail::ParseDecimal(kHalfCentToleranceText);

static_assert(kCentTolerance == 0.009 && kHalfCentTolerance == 0.004);

// An amount the user gave, before rounding, that is more than nothing.
inline bool IsPresentAmount(double given) {
  return given > kCentTolerance;
}

// A stored invoice balance that is open: the rule of OpenBalanceSql.
inline bool IsOpenBalance(double stored_balance) {
  return stored_balance > kCentTolerance;
}

// A VAT figure as given or stored, before rounding, that is worth a line of
// its own: the rule of NonZeroVatSql.
inline bool IsNonZeroVat(double vat) {
  return vat > kHalfCentTolerance;
}

// A stored side of a journal line worth showing: the rule of stored VAT.
inline bool IsNonZeroLine(double stored_amount) {
  return stored_amount > kHalfCentTolerance;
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

// An account's closing balance from net = debits - credits: on the debit
// side, on the credit side, or on neither when it is nothing.
struct ClosingBalance {
  Money debit;
  Money credit;
};
inline ClosingBalance SplitClosingBalance(Money net) {
  ClosingBalance closing;
  if (net.IsPositive()) {
    closing.debit = net;
  } else if (net.IsNegative()) {
    closing.credit = -net;
  }
  return closing;
}

}  // namespace orvanta
