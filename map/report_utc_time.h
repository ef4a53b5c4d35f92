#pragma once
// The UTC time of a report's GPS fix. A stored report holds the tracker's UTC
// date and time shifted by the TIMEZONE setting at intake, as the texts
// gpsDate and gpsTime (the query reads only those back: gpsTimeLong stays 0 in
// a query result), so the same setting is taken off again here. A report whose
// tracker sent no date ("0000/00/00") has no time to give.
//
// Thread contract: pure function.
#include <string>

#include "protocol/position_report.h"

namespace norvane {

// "2026-12-13T15:30:00Z" from gpsDate "2026/12/13" and gpsTime "23:30:00" at
// TIMEZONE 8, or empty when the report carries no usable GPS date and time.
std::string GpsUtcText(const PositionReport& report, int timeZoneHours);

}  // namespace norvane
