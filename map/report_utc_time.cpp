#include "map/report_utc_time.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

#include "protocol/tracker_time.h"

namespace norvane {
namespace {

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

// The wall clock of "2008/06/27" and "13:05:09" as the decoder writes them.
std::optional<WallClock> GpsWallClock(const std::string& date, const std::string& time) {
  int year = 0;
  WallClock wall;
  int consumed = 0;
  if (std::sscanf(date.c_str(), "%4d/%2d/%2d%n", &year, &wall.month, &wall.day, &consumed) != 3 ||
      static_cast<size_t>(consumed) != date.size()) {
    return std::nullopt;
  }
  if (std::sscanf(time.c_str(), "%2d:%2d:%2d%n", &wall.hour, &wall.minute, &wall.second, &consumed) != 3 ||
      static_cast<size_t>(consumed) != time.size()) {
    return std::nullopt;
  }
  // "0000/00/00" is the decoder's text for a report without a date.
  if (!InRange(wall.month, 1, 12) || !InRange(wall.day, 1, 31) || !InRange(wall.hour, 0, 23) ||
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
