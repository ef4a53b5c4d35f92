#pragma once
// The UTC time of a report's GPS fix. The stored GPS time (gpsTimeLong, see
// protocol/tracker_time.h) is the tracker's UTC shifted by the TIMEZONE
// setting at intake, so the same setting is taken off again here. A report
// whose tracker sent no date ("0000/00/00") has no time to give.
//
// Thread contract: pure function.
#include <string>

#include "protocol/position_report.h"

namespace norvane {

// "2026-12-13T15:30:00Z", or empty when the report carries no GPS date.
std::string GpsUtcText(const PositionReport& report, int timeZoneHours);

}  // namespace norvane
