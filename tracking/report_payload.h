#pragma once
// Reports as the payloads of database notifications (channel
// kReportsChannel), for consoles that show what the server nodes take.
// A payload holds whole reports only, each a journal record in hexadecimal:
// notification payloads are text, and PostgreSQL caps them below 8,000 bytes.
//
// Thread contract: pure functions, safe on any thread.
#include <string>
#include <string_view>
#include <vector>

#include "protocol/position_report.h"

namespace norvane {

inline constexpr size_t kMaxReportPayloadBytes = 7800;

// The reports in as few payloads as fit; a report too large for one payload alone is left out.
std::vector<std::string> EncodeReportPayloads(const std::vector<PositionReport>& reports);
// The reports of one payload; a damaged one yields those before the damage.
std::vector<PositionReport> DecodeReportPayload(std::string_view payload);

}  // namespace norvane
