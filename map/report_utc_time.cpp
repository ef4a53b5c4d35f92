#include "map/report_utc_time.h"

#include <cinttypes>
#include <cstdio>

#include "protocol/tracker_time.h"

namespace norvane {
namespace {

constexpr const char* kNoGpsDate = "0000/00/00";

}  // namespace

std::string GpsUtcText(const PositionReport& report, int timeZoneHours) {
  if (report.gpsDate.empty() || report.gpsDate == kNoGpsDate) return {};
  const WallClock utc = TrackerWallClock(report.gpsTimeLong - int64_t{timeZoneHours} * 3600);
  char text[64];
  std::snprintf(text, sizeof text, "%.4" PRId64 "-%.2d-%.2dT%.2d:%.2d:%.2dZ", utc.year, utc.month, utc.day, utc.hour,
                utc.minute, utc.second);
  return text;
}

}  // namespace norvane
