// Local calendar time for the store and everything that stamps documents.
//
// Every operation reads "now" from the store's clock, never from the system
// directly, so tests can set the date (a year change in numbering, a default
// due date) without waiting for the calendar.
#pragma once

#include <functional>
#include <string>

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

// "yyyy-mm-dd" and "yyyy-mm-dd hh:nn:ss".
std::string FormatIsoDate(const LocalDateTime& t);
std::string FormatTimestamp(const LocalDateTime& t);

// The calendar date `days` after t's date, as "yyyy-mm-dd".
std::string IsoDatePlusDays(const LocalDateTime& t, int days);

}  // namespace orvanta
