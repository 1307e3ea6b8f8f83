// Kenya Shilling amounts as whole cents. Every figure the books compute (VAT,
// withholding, totals, balances, statements) is a Money, so sums and
// comparisons are exact: 0.10 + 0.20 is 0.30 and two totals agree or they do
// not. Shillings as a double appear only where a figure crosses into or out of
// the program (a stored REAL column, a JSON number, a typed amount); they turn
// into cents by one rule, RoundToCent, and back by Kes().
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>

namespace orvanta {

// The one rounding rule of the books: shillings times 100, to the nearest
// whole cent, a tie to the even cent (0.125 -> 0.12, 0.375 -> 0.38). The
// product is taken in binary, so a figure such as 1.005 (just under 1.005 in
// binary) rounds down. A figure that is not finite counts as nothing.
inline double RoundToCent(double kes) {
  if (!std::isfinite(kes)) return 0.0;
  return std::nearbyint(kes * 100.0) / 100.0;
}

class Money {
 public:
  constexpr Money() = default;

  static constexpr Money FromCents(int64_t cents) { return Money(cents); }

  // The cents of an amount in shillings by RoundToCent. Beyond what 64 bits of
  // cents hold (about 92 million million million shillings, far past the
  // amount cap every input is checked against) the figure saturates.
  static Money FromKes(double kes) {
    if (!std::isfinite(kes)) return Money();
    const double cents = std::nearbyint(kes * 100.0);
    if (cents >= 9.2e18) return Money(INT64_MAX);
    if (cents <= -9.2e18) return Money(-INT64_MAX);
    return Money(static_cast<int64_t>(cents));
  }

  constexpr int64_t Cents() const { return cents_; }
  // Shillings as a double: exactly the double RoundToCent gives for the same
  // amount, so a stored or answered figure is unchanged by the round trip.
  double Kes() const { return static_cast<double>(cents_) / 100.0; }

  constexpr bool IsZero() const { return cents_ == 0; }
  constexpr bool IsPositive() const { return cents_ > 0; }
  constexpr bool IsNegative() const { return cents_ < 0; }
  constexpr Money Abs() const { return Money(cents_ < 0 ? -cents_ : cents_); }

  // The amount times a factor (a rate, a share, a percentage over 100),
  // rounded to the cent once, at the end.
  Money Times(double factor) const { return FromKes(Kes() * factor); }
  // The amount divided by a divisor (1 + a VAT rate), rounded to the cent.
  Money DividedBy(double divisor) const { return FromKes(Kes() / divisor); }

  constexpr Money operator-() const { return Money(-cents_); }
  constexpr Money& operator+=(Money other) {
    cents_ += other.cents_;
    return *this;
  }
  constexpr Money& operator-=(Money other) {
    cents_ -= other.cents_;
    return *this;
  }
  friend constexpr Money operator+(Money a, Money b) { return a += b; }
  friend constexpr Money operator-(Money a, Money b) { return a -= b; }
  friend constexpr auto operator<=>(Money a, Money b) = default;
  friend constexpr bool operator==(Money a, Money b) = default;

 private:
  constexpr explicit Money(int64_t cents) : cents_(cents) {}
  int64_t cents_ = 0;
};

}  // namespace orvanta
