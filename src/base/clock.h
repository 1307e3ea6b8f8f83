// Local calendar time for the store and everything that stamps documents.
//
// Every operation reads "now" from the store's clock, never from the system
// directly, so tests can set the date (a year change in numbering, a default
// due date) without waiting for the calendar.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta {

struct LocalDateTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

using ClockSource = std::function<LocalDateTime()>;

// The machine's local time now.
LocalDateTime SystemLocalNow();

// The machine's local time at `unix_seconds` (seconds since 1970 UTC).
LocalDateTime LocalTimeAt(std::int64_t unix_seconds);

// "yyyy-mm-dd" and "yyyy-mm-dd hh:nn:ss".
std::string FormatIsoDate(const LocalDateTime& t);
std::string FormatTimestamp(const LocalDateTime& t);

// The calendar date `days` after t's date, as "yyyy-mm-dd".
std::string IsoDatePlusDays(const LocalDateTime& t, int days);

// The day a "yyyy-mm-dd" text names, when it is a real calendar date of the
// years 1900 to 9999; std::nullopt for anything else ("2026-02-30",
// "16/12/2026", "2026-3-1"). The time of the result is midnight.
std::optional<LocalDateTime> ParseIsoDate(std::string_view text);

// Whole calendar days from `from`'s date to `to`'s (negative when `to` is earlier).
int DaysBetween(const LocalDateTime& from, const LocalDateTime& to);

}  // namespace orvanta
