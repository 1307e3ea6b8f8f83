/*
 * Tests the static money and text helpers of TAccountingDB, without a database. The tests cover
 * rounding to cents, KES formatting, spelling amounts in words, the amount cap, and normalizing
 * phone numbers and reference codes. Most tests are tables of inputs and expected outputs, and
 * each failing input is streamed with the failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "store/accounting_db.h"

namespace orvanta {
namespace {

using DB = TAccountingDB;

TEST(RoundMoney, RoundsCentsHalfToEvenWithoutLosingLargeAmounts) {
  // 0.125 goes down to 0.12 and 0.375 goes up to 0.38, which shows ties go to the even cent.
  EXPECT_EQ(DB::RoundMoney(0.125), 0.12);
  EXPECT_EQ(DB::RoundMoney(0.375), 0.38);
  EXPECT_EQ(DB::RoundMoney(1234567.89), 1234567.89);
  EXPECT_EQ(DB::RoundMoney(999.995), 1000.00);
  EXPECT_EQ(DB::RoundMoney(-0.0009), 0.0);
  EXPECT_EQ(DB::RoundMoney(660.004), 660.00);
  // Absurd input from outside never turns into money.
  EXPECT_EQ(DB::RoundMoney(std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(DB::RoundMoney(std::nan("")), 0.0);
  EXPECT_EQ(DB::RoundMoney(1e300), 1e300);
  EXPECT_EQ(DB::FormatKES(-std::numeric_limits<double>::infinity()), "KES 0.00");
  EXPECT_EQ(DB::AmountInWords(std::nan("")), "Kenya Shillings Zero Only");
}

TEST(FormatKES, PrintsTwoDecimalsThousandsAndSign) {
  const struct {
    double in;
    const char* out;
  } cases[] = {
      {1234.5, "KES 1,234.50"}, {-1234.5, "-KES 1,234.50"}, {-0.003, "KES 0.00"},
      {0, "KES 0.00"},          {999.995, "KES 1,000.00"},  {1234567.891, "KES 1,234,567.89"},
      {100, "KES 100.00"},      {0.05, "KES 0.05"},         {-100.01, "-KES 100.01"},
  };
  for (const auto& c : cases) EXPECT_EQ(DB::FormatKES(c.in), c.out) << c.in;
}

// Figures no book should hold still print as what they are, never as nothing.
TEST(MoneyText, AmountsPastSixtyFourBitsOfCentsNeverPrintAsZero) {
  // Here 5e17 shillings is 5e19 cents, which is more than a 64-bit integer can hold, yet it must
  // still print exactly.
  EXPECT_EQ(DB::FormatKES(5e17), "KES 500,000,000,000,000,000.00");
  EXPECT_EQ(DB::FormatKES(-1e20), "-KES 100,000,000,000,000,000,000.00");
  EXPECT_EQ(DB::FormatKES(1e12), "KES 1,000,000,000,000.00");
  // Large amounts are spelled by repeating "Million", so 1e20 reads as one hundred million million
  // million.
  EXPECT_EQ(DB::AmountInWords(1e20), "Kenya Shillings One Hundred Million Million Million Only");
  EXPECT_EQ(DB::AmountInWords(9.5e18),
            "Kenya Shillings Nine Million Five Hundred Thousand Million Million Only");
  for (const double amount : {1e13, 1.8e17, 9.2e18, 1e25, 1e300}) {
    EXPECT_EQ(DB::FormatKES(amount).find("KES 0.00"), std::string::npos) << amount;
    EXPECT_EQ(DB::AmountInWords(amount).find("Zero"), std::string::npos) << amount;
  }
}

TEST(MoneyText, TheAmountCapRefusesBeyondOneTrillionEitherWay) {
  std::string error;
  // The cap is inclusive at plus or minus one trillion. NaN passes it, and the error stays empty
  // when every amount passes.
  EXPECT_TRUE(DB::CheckAmountCap({0, 1e12, -1e12, std::nan("")}, error));
  EXPECT_EQ(error, "");
  for (const double amount : {1e12 + 0.01, -1e13, std::numeric_limits<double>::infinity()}) {
    error.clear();
    EXPECT_FALSE(DB::CheckAmountCap({1, amount}, error)) << amount;
    EXPECT_EQ(error, "Amount is too large.");
  }
}

TEST(AmountInWords, SpellsShillingsAndCents) {
  const struct {
    double in;
    const char* out;
  } cases[] = {
      {0, "Kenya Shillings Zero Only"},
      {0.5, "Kenya Shillings Zero and 50/100 Only"},
      {105.5, "Kenya Shillings One Hundred Five and 50/100 Only"},
      {1234567.89,
       "Kenya Shillings One Million Two Hundred Thirty-Four Thousand Five Hundred Sixty-Seven and "
       "89/100 Only"},
      {19.999, "Kenya Shillings Twenty Only"},
      {-250, "Kenya Shillings Two Hundred Fifty Only"},
      {0.99999, "Kenya Shillings One Only"},
      {1.05, "Kenya Shillings One and 5/100 Only"},
      {1250000000, "Kenya Shillings Twelve Hundred Fifty Million Only"},
      {2500000000.0, "Kenya Shillings Two Thousand Five Hundred Million Only"},
      {21000, "Kenya Shillings Twenty-One Thousand Only"},
  };
  for (const auto& c : cases) EXPECT_EQ(DB::AmountInWords(c.in), c.out) << c.in;
}

// Zero gives an empty string, and values from 1100 to 1999 read as hundreds, such as Twelve
// Hundred, rather than as thousands.
TEST(GroupToWords, CoversTheWholeRange) {
  EXPECT_EQ(DB::GroupToWords(0), "");
  EXPECT_EQ(DB::GroupToWords(21), "Twenty-One");
  EXPECT_EQ(DB::GroupToWords(105), "One Hundred Five");
  EXPECT_EQ(DB::GroupToWords(1250), "Twelve Hundred Fifty");
  EXPECT_EQ(DB::GroupToWords(1999), "Nineteen Hundred Ninety-Nine");
  EXPECT_EQ(DB::GroupToWords(40), "Forty");
}

TEST(NormalizeKenyanPhone, AcceptsTheUsualFormsAndLeavesOthersTrimmed) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"0712 345 678", "+254712345678"},
      {"254712345678", "+254712345678"},
      {"+254 712-345-678", "+254712345678"},
      {"712345678", "+254712345678"},
      {"112345678", "+254112345678"},
      {"812345678", "812345678"},
      {" 0800 123 ", "0800 123"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DB::NormalizeKenyanPhone(c.in), c.out) << c.in;
}

TEST(NormalizeRefCode, KeepsOnlyUpperCaseLettersAndDigits) {
  EXPECT_EQ(DB::NormalizeRefCode(" qk7 x-12.9 "), "QK7X129");
  EXPECT_EQ(DB::NormalizeRefCode("inv-2026-0001"), "INV20260001");
  // Non-ASCII bytes are dropped along with spaces and punctuation.
  EXPECT_EQ(DB::NormalizeRefCode("Ng\xc3\xa9 p051"), "NGP051");
  EXPECT_EQ(DB::NormalizeRefCode("  "), "");
}

}  // namespace
}  // namespace orvanta
