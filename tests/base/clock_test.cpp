// Calendar dates as the bookkeeper types them: only real days in yyyy-mm-dd.
#include "base/clock.h"

#include <gtest/gtest.h>

namespace orvanta {
namespace {

// The leap rules: 2028 and 2000 have February 29, 1900 does not, and 2026 does not. Also refused
// are a single-digit month, a trailing space, missing dashes, day-first order, a signed year and
// 1899.
TEST(ParseIsoDate, AcceptsOnlyRealCalendarDaysWrittenYearFirst) {
  const struct {
    const char* text;
    bool real;
  } cases[] = {
      {"2026-02-28", true},  {"2028-02-29", true},  {"2000-02-29", true},   {"2026-12-31", true},
      {"2099-01-01", true},  {"2026-02-29", false}, {"2026-02-30", false},  {"1900-02-29", false},
      {"2026-04-31", false}, {"2026-13-01", false}, {"2026-00-10", false},  {"2026-01-00", false},
      {"16/12/2026", false}, {"2026-3-1", false},   {"2026-03-01 ", false}, {"20260301", false},
      {"", false},           {"1899-12-31", false}, {"2026-0a-01", false},  {"+026-03-01", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseIsoDate(c.text).has_value(), c.real);
  }
  // A leap day parsed and formatted again gives back the same text.
  const LocalDateTime d = *ParseIsoDate("2028-02-29");
  EXPECT_EQ(FormatIsoDate(d), "2028-02-29");
}

TEST(DaysBetween, CountsCalendarDaysAcrossMonthsAndYears) {
  const auto day = [](const char* text) { return *ParseIsoDate(text); };
  EXPECT_EQ(DaysBetween(day("2026-12-01"), day("2026-12-31")), 30);
  EXPECT_EQ(DaysBetween(day("2026-12-31"), day("2027-01-01")), 1);
  // 2028 is a leap year, so February 28 to March 1 spans 2 days.
  EXPECT_EQ(DaysBetween(day("2028-02-28"), day("2028-03-01")), 2);
  // The count is signed: a later first date gives -1.
  EXPECT_EQ(DaysBetween(day("2026-03-15"), day("2026-03-14")), -1);
  EXPECT_EQ(DaysBetween(day("2026-03-15"), day("2026-03-15")), 0);
}

}  // namespace
}  // namespace orvanta
