// Whole-cent amounts: the one rounding rule from shillings, exact sums, and
// the rate and share arithmetic of VAT and withholding.
#include "base/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace orvanta {
namespace {

TEST(Money, RoundsShillingsToTheNearestCentWithTiesToEven) {
  const struct {
    double kes;
    int64_t cents;
  } cases[] = {
      {0.125, 12},   // a true tie: to the even cent
      {0.375, 38},   // a true tie: to the even cent
      {0.005, 0},    // the product is exactly 0.5: a tie, to the even cent
      {0.015, 2},    // the product is exactly 1.5: a tie, to the even cent
      {1.005, 100},  // the product is 100.49999999999999: down
      {2.675, 268},  // the product is exactly 267.5: a tie, to the even cent
      {660.004, 66000},
      {999.995, 100000},
      {1234567.89, 123456789},
      {-0.0009, 0},          // a trace of a negative is nothing
      {-1234.565, -123456},  // the product is exactly -123456.5: to the even cent
      {-0.125, -12},
      {1e12, 100000000000000},  // the amount cap holds every cent exactly
      {std::numeric_limits<double>::infinity(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) {
    const Money m = Money::FromKes(c.kes);
    EXPECT_EQ(m.Cents(), c.cents) << c.kes;
    // The shillings of the cents are the double the rounding rule gives, so a
    // figure stored or answered in shillings is what it was before cents.
    EXPECT_EQ(m.Kes(), RoundToCent(c.kes)) << c.kes;
  }
  // Far past any amount the books take: saturated, never wrapped to a small figure.
  EXPECT_EQ(Money::FromKes(1e300).Cents(), INT64_MAX);
  EXPECT_EQ(Money::FromKes(-1e300).Cents(), -INT64_MAX);
}

TEST(Money, SumsAndComparesExactly) {
  const Money a = Money::FromKes(0.10), b = Money::FromKes(0.20);
  EXPECT_EQ(a + b, Money::FromKes(0.30));  // 0.1 + 0.2 != 0.3 in doubles
  EXPECT_EQ((a + b).Kes(), 0.30);
  EXPECT_EQ(b - a - a, Money());
  EXPECT_TRUE((b - a - a).IsZero());
  EXPECT_TRUE((a - b).IsNegative());
  EXPECT_EQ((a - b).Abs(), a);
  EXPECT_EQ(-a, Money::FromCents(-10));
  EXPECT_LT(Money::FromCents(-1), Money());
  EXPECT_GT(Money::FromCents(1), Money());
  EXPECT_TRUE(Money::FromCents(1).IsPositive());
  Money running;
  for (int i = 0; i < 1000; ++i) running += Money::FromKes(0.01);
  EXPECT_EQ(running, Money::FromKes(10.0));
}

// Within the amount cap, adding rounded amounts as cents gives exactly the
// figure of adding them as shillings and rounding the sum, so the books'
// totals do not move by a cent when they change from one form to the other.
TEST(Money, CentSumsAgreeWithRoundedShillingSumsUpToTheAmountCap) {
  std::mt19937_64 rng(35);
  std::uniform_int_distribution<int64_t> cents(-100000000000000, 100000000000000);
  for (int i = 0; i < 100000; ++i) {
    const Money a = Money::FromCents(cents(rng)), b = Money::FromCents(cents(rng));
    ASSERT_EQ(a + b, Money::FromKes(a.Kes() + b.Kes())) << a.Cents() << " " << b.Cents();
    ASSERT_EQ(a - b, Money::FromKes(a.Kes() - b.Kes())) << a.Cents() << " " << b.Cents();
    ASSERT_EQ(a, Money::FromKes(a.Kes())) << a.Cents();
  }
}

TEST(Money, ScalesByARateAndRoundsOnceAtTheEnd) {
  const struct {
    double kes;
    double factor;
    int64_t times_cents;
    int64_t divided_cents;
  } cases[] = {
      {1000.00, 0.16, 16000, 625000},  // VAT at 16 % of a net
      {1234.56, 0.16, 19753, 771600},  // 197.5296 -> 197.53
      {116.00, 1.16, 13456, 10000},    // gross over 1.16: the net of an inclusive price
      {0.03, 0.5, 2, 6},               // 1.5 cents: a tie, to the even cent
      {100.00, 0.02, 200, 500000},     // withholding at 2 %
  };
  for (const auto& c : cases) {
    const Money m = Money::FromKes(c.kes);
    EXPECT_EQ(m.Times(c.factor).Cents(), c.times_cents) << c.kes << " * " << c.factor;
    EXPECT_EQ(m.DividedBy(c.factor).Cents(), c.divided_cents) << c.kes << " / " << c.factor;
  }
}

}  // namespace
}  // namespace orvanta
