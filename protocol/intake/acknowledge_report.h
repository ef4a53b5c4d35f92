#pragma once
// The answer to one report: link state, delivery of a queued command, and the
// acknowledgement, decided on a tracker record. The caller writes `sends` on
// the connection in order.
//
// Thread contract: pure function over the record; the caller serialises access
// to the record (TrackerRegistry::UpdateByImei).
#include <string>
#include <vector>

#include "protocol/position_report.h"
#include "store/tracker_record.h"

namespace norvane {

inline constexpr const char* kAckText = "$OK!";
inline constexpr const char* kAckTextKv310 = "$OK!\n";
inline constexpr const char* kWaitMarker = "2";

struct Acknowledgement {
  bool changed = false;             // the tracker tree must show a new state
  std::vector<std::string> sends;   // texts for the connection, in order
  TrackerConnectionId released = 0;  // a previous connection the tracker no longer holds
};

Acknowledgement AcknowledgeReport(TrackerRecord& tracker, TrackerConnectionId connection, const PositionReport& report);

}  // namespace norvane
