#include "map/report_utc_time.h"

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <string_view>

#include "protocol/tracker_time.h"

namespace norvane {
namespace {

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

// The number in text[at, at + width) when it is all digits; -1 otherwise.
int DigitsAt(std::string_view text, size_t at, size_t width) {
  int value = 0;
  for (size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The wall clock of "2008/06/27" and "13:05:09" exactly as the decoder writes
// them; read by hand because a million-record export calls this per record.
std::optional<WallClock> GpsWallClock(std::string_view date, std::string_view time) {
  if (date.size() != 10 || date[4] != '/' || date[7] != '/') return std::nullopt;
  if (time.size() != 8 || time[2] != ':' || time[5] != ':') return std::nullopt;
  WallClock wall;
  const int year = DigitsAt(date, 0, 4);
  wall.month = DigitsAt(date, 5, 2);
  wall.day = DigitsAt(date, 8, 2);
  wall.hour = DigitsAt(time, 0, 2);
  wall.minute = DigitsAt(time, 3, 2);
  wall.second = DigitsAt(time, 6, 2);
  // "0000/00/00" is the decoder's text for a report without a date.
  if (year < 0 || !InRange(wall.month, 1, 12) || !InRange(wall.day, 1, 31) || !InRange(wall.hour, 0, 23) ||
      !InRange(wall.minute, 0, 59) || !InRange(wall.second, 0, 60)) {
    return std::nullopt;
  }
  wall.year = year;
  return wall;
}

}  // namespace

std::string GpsUtcText(const PositionReport& report, int timeZoneHours) {
  const std::optional<WallClock> shown = GpsWallClock(report.gpsDate, report.gpsTime);
  if (!shown) return {};
  const WallClock utc = TrackerWallClock(TrackerTimeValue(*shown) - int64_t{timeZoneHours} * 3600);
  char text[64];
  std::snprintf(text, sizeof text, "%.4" PRId64 "-%.2d-%.2dT%.2d:%.2d:%.2dZ", utc.year, utc.month, utc.day, utc.hour,
                utc.minute, utc.second);
  return text;
}

}  // namespace norvane
