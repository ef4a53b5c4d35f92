#pragma once
// Decoding of one GPRS position report:
//   $IMEI,kind,fix,ddmmyy,hhmmss,Edddmm.mmmm,Nddmm.mmmm,alt,knots,dir,sats,status!
// "$", "," and "*" all separate fields; fewer than 13 fields is not a report.
//
// Thread contract: pure function, safe on any thread.
#include <ctime>
#include <optional>
#include <string_view>

#include "protocol/position_report.h"

namespace norvane {

// Decodes `message` (bytes up to the first NUL) into a report, or nothing when it
// is not one. `timeZoneHours` is the TIMEZONE setting; `now` the receive time.
// The GPS date and time are the tracker's UTC shifted by `timeZoneHours`,
// whatever the host's own zone; gpsTimeLong is that shifted date and time on
// the scale of protocol/tracker_time.h (the tracker's UTC seconds with the
// TIMEZONE offset on top), so it only compares with other values made the same
// way. A report without a date ("000000") is not shifted. The receive date and
// time are the host's local time. Text fields are UTF-8: bytes that are not
// become U+FFFD. Their lengths are as the tracker sent them; the store cuts
// what does not fit its columns.
std::optional<PositionReport> DecodeTrackerMessage(std::string_view message, int timeZoneHours, std::time_t now);

// The same, with the receive time taken from the clock.
std::optional<PositionReport> DecodeTrackerMessage(std::string_view message, int timeZoneHours);

}  // namespace norvane
