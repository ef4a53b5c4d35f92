#pragma once
// The scale of PositionReport::gpsTimeLong: a wall-clock date and time counted
// in seconds since 1970-01-01 00:00 as if it were UTC, with no host zone and
// no daylight saving involved. The decoder puts the tracker's date and time
// shifted by the TIMEZONE setting on it; a "Tracker Time" query puts the
// picked date and time on it, so both compare whatever zone the host is in.
//
// Proleptic Gregorian calendar; fields outside their range carry over (day 32
// of January is February 1st, hour 25 is 1 o'clock the next day).
//
// Thread contract: pure functions.
#include <cstdint>

namespace norvane {

struct WallClock {
  int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

namespace tracker_time_detail {

constexpr int64_t FloorDiv(int64_t value, int64_t divisor) {
  return value / divisor - (value % divisor != 0 && (value < 0) != (divisor < 0));
}

constexpr int64_t kSecondsPerDay = 86400;
// Days from 0000-03-01 to 1970-01-01.
constexpr int64_t kEpochShift = 719468;

// Days since 1970-01-01 of the first day of a month, counting years from March
// so that the leap day falls last (400-year eras of 146097 days).
constexpr int64_t DaysOfMonthStart(int64_t year, int64_t month) {
  const int64_t months = year * 12 + (month - 1);
  int64_t y = FloorDiv(months, 12);
  const int64_t m = months - y * 12 + 1;
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
  return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - kEpochShift;
}

}  // namespace tracker_time_detail

constexpr int64_t TrackerTimeValue(const WallClock& wall) {
  using namespace tracker_time_detail;
  const int64_t days = DaysOfMonthStart(wall.year, wall.month) + (wall.day - 1);
  return days * kSecondsPerDay + int64_t{wall.hour} * 3600 + int64_t{wall.minute} * 60 + wall.second;
}

constexpr WallClock TrackerWallClock(int64_t value) {
  using namespace tracker_time_detail;
  const int64_t days = FloorDiv(value, kSecondsPerDay);
  const int64_t secondOfDay = value - days * kSecondsPerDay;
  const int64_t shifted = days + kEpochShift;
  const int64_t era = FloorDiv(shifted, 146097);
  const int64_t dayOfEra = shifted - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  WallClock wall;
  wall.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  wall.year = yearOfEra + era * 400 + (wall.month <= 2);
  wall.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  wall.hour = static_cast<int>(secondOfDay / 3600);
  wall.minute = static_cast<int>(secondOfDay / 60 % 60);
  wall.second = static_cast<int>(secondOfDay % 60);
  return wall;
}

}  // namespace norvane
