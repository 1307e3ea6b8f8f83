/*
 * Turns system time into local calendar fields and formats them as ISO text. It also does date
 * arithmetic through the std::chrono calendar types. The day arithmetic goes through DayOf to a
 * day count and ignores the time of day.
 */
#include "base/clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace orvanta {

LocalDateTime SystemLocalNow() {
  return LocalTimeAt(std::time(nullptr));
}

LocalDateTime LocalTimeAt(std::int64_t unix_seconds) {
  const auto when = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // localtime_r is the POSIX reentrant form, so concurrent calls do not share the static result of
  // std::localtime.
  localtime_r(&when, &tm);
  // std::tm counts years from 1900 and months from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string FormatIsoDate(const LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

std::string FormatTimestamp(const LocalDateTime& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

namespace {

std::chrono::sys_days DayOf(const LocalDateTime& t) {
  using namespace std::chrono;
  return year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)},
                        day{static_cast<unsigned>(t.day)}};
}

}  // namespace

std::string IsoDatePlusDays(const LocalDateTime& t, int days) {
  using namespace std::chrono;
  const sys_days base = DayOf(t);
  // Adding to a day count carries over the ends of months and years: 2024-02-28 plus 2 is
  // 2024-03-01.
  const year_month_day d{base + std::chrono::days{days}};
  LocalDateTime out;
  out.year = static_cast<int>(d.year());
  out.month = static_cast<int>(static_cast<unsigned>(d.month()));
  out.day = static_cast<int>(static_cast<unsigned>(d.day()));
  return FormatIsoDate(out);
}

std::optional<LocalDateTime> ParseIsoDate(std::string_view text) {
  // Only the exact ten-character form, with dashes at positions 4 and 7, goes further; the digits
  // are checked below.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (size_t p = 0; p < 3; ++p) {
    for (size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (text[i] - '0');
    }
  }
  const std::chrono::year_month_day ymd{std::chrono::year{parts[0]},
                                        std::chrono::month{static_cast<unsigned>(parts[1])},
                                        std::chrono::day{static_cast<unsigned>(parts[2])}};
  // ok() rejects a day past the end of its month, such as 2026-02-30. Four digits cap the year at
  // 9999.
  if (parts[0] < 1900 || !ymd.ok()) return std::nullopt;
  LocalDateTime out;
  out.year = parts[0];
  out.month = parts[1];
  out.day = parts[2];
  return out;
}

int DaysBetween(const LocalDateTime& from, const LocalDateTime& to) {
  // Only the dates count: from 23:59 on one day to 00:01 on the next is 1.
  return static_cast<int>((DayOf(to) - DayOf(from)).count());
}

}  // namespace orvanta
