#pragma once
// What a report of a registered tracker does to the live view: its point on
// the tracker's live track (kept in the record for a map to draw) and its
// alarm. The intake does it for the reports it answers, a console for those a
// server node answered: one rule, so both show the same.
//
// Thread contract: AppendToLiveTrack runs under the registry's lock (inside
// TrackerRegistry::UpdateByImei); RaiseReportAlarm on any thread.
#include <cstddef>

#include "protocol/position_report.h"
#include "store/tracker_record.h"
#include "tracking/intake_sink.h"

namespace norvane {

struct LiveTrackChange {
  bool inHistory = false;  // appended to the live track
  bool dropped = false;    // the oldest point left it
};

// Appends `report` when it has a fix date and the process keeps tracks
// (`trackLength` > 0), keeping at most `trackLength` points.
LiveTrackChange AppendToLiveTrack(TrackerRecord& record, const PositionReport& report, size_t trackLength);

// The report's alarm, if its kind is one; `stored` tells whether the history has it.
void RaiseReportAlarm(IntakeSink& sink, const PositionReport& report, bool stored);

}  // namespace norvane
