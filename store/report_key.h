#pragma once
// The key that tells a resent report from a new one. A tracker that got no
// answer sends the same report again; when the first copy was stored and only
// the answer was lost, the unique index on (imei, report_key) makes the second
// copy a no-op instead of a second row.
//
// The raw wire text is not kept, so the key is a hash of the decoded fields
// that come from the tracker itself, never of what the host adds (receive
// times, the registry's name and phone), which differ between the two copies.
//
// Thread contract: pure functions.
#include <optional>
#include <string>

#include "protocol/position_report.h"

namespace norvane {

// 16 lower-case hex digits (64-bit FNV-1a), or nothing for a report without a
// GPS date of its own ("0000/00/00" or empty): such reports carry no time, so
// two with the same content may well be different reports and are all kept.
// The value is stored: changing how it is computed lets a resend that crosses
// a program update through once.
std::optional<std::string> ReportKey(const PositionReport& report);

}  // namespace norvane
