// The tracker time scale against the C library's own UTC calendar (timegm and
// gmtime_r, which never look at the host zone).
#include "protocol/tracker_time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace norvane {
namespace {

std::tm Utc(int64_t value) {
  const std::time_t time = value;
  std::tm parts{};
  gmtime_r(&time, &parts);
  return parts;
}

TEST(TrackerTime, AgreesWithTheUtcCalendarFromYearOneToYear9999) {
  constexpr int64_t kFirst = -62135596800;  // 0001-01-01 00:00:00
  constexpr int64_t kLast = 253402300799;   // 9999-12-31 23:59:59
  constexpr int64_t kStep = 86399 * 37 + 13;  // walks through every time of day and day of the year
  for (int64_t value = kFirst; value <= kLast; value += kStep) {
    const WallClock wall = TrackerWallClock(value);
    const std::tm utc = Utc(value);
    ASSERT_EQ(wall.year, utc.tm_year + int64_t{1900}) << value;
    ASSERT_EQ(wall.month, utc.tm_mon + 1) << value;
    ASSERT_EQ(wall.day, utc.tm_mday) << value;
    ASSERT_EQ(wall.hour, utc.tm_hour) << value;
    ASSERT_EQ(wall.minute, utc.tm_min) << value;
    ASSERT_EQ(wall.second, utc.tm_sec) << value;
    ASSERT_EQ(TrackerTimeValue(wall), value);
  }
  EXPECT_EQ(TrackerTimeValue({}), 0);
  EXPECT_EQ(TrackerTimeValue({2038, 1, 19, 3, 14, 8}), int64_t{1} << 31);
  EXPECT_EQ(TrackerTimeValue({1901, 12, 13, 20, 45, 52}), -(int64_t{1} << 31));
}

TEST(TrackerTime, FieldsOutOfRangeCarryOverLikeTimegm) {
  const WallClock cases[] = {
      {2008, 2, 31, 0, 0, 0},    // leap year: March 2nd
      {2007, 2, 31, 0, 0, 0},    // March 3rd
      {2008, 13, 1, 0, 0, 0},    // January of the next year
      {2008, 0, 1, 0, 0, 0},     // December of the year before
      {2008, 12, 31, 25, 0, 0},  // the next day
      {2008, 1, 1, -1, 0, 0},    // the day before
      {2008, 5, 1, 99, 99, 99},  // a tracker's "999999"
      {2099, 12, 31, 23, 59, 60},
  };
  for (const WallClock& wall : cases) {
    std::tm parts{};
    parts.tm_year = static_cast<int>(wall.year - 1900);
    parts.tm_mon = wall.month - 1;
    parts.tm_mday = wall.day;
    parts.tm_hour = wall.hour;
    parts.tm_min = wall.minute;
    parts.tm_sec = wall.second;
    EXPECT_EQ(TrackerTimeValue(wall), timegm(&parts))
        << wall.year << "-" << wall.month << "-" << wall.day << " " << wall.hour << ":" << wall.minute;
  }
}

}  // namespace
}  // namespace norvane
