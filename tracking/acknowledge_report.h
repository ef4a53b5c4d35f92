#pragma once
// The answer to one report: link state, delivery of a queued command (unless
// it has expired), and the acknowledgement, decided on a tracker record. The caller writes `sends` on
// the connection in order.
//
// Thread contract: pure function over the record; the caller serialises access
// to the record (TrackerRegistry::UpdateByImei).
#include <string>
#include <vector>

#include "protocol/position_report.h"
#include "store/tracker_record.h"

namespace norvane {

inline constexpr const char* kWaitMarker = "2";

struct Acknowledgement {
  bool changed = false;             // the tracker tree must show a new state
  std::vector<std::string> sends;   // texts for the connection, in order
  TrackerConnectionId released = 0;  // a previous connection the tracker no longer holds
  int64_t sentCommand = 0;      // the stored command that went out with this answer
  int64_t answeredCommand = 0;  // the stored command this report answers
  int64_t expiredCommand = 0;   // the stored command that waited too long and was dropped
};

// `now` (seconds since the epoch) decides whether the waiting command has expired.
Acknowledgement AcknowledgeReport(TrackerRecord& tracker, TrackerConnectionId connection, const PositionReport& report,
                                  int64_t now);

}  // namespace norvane
