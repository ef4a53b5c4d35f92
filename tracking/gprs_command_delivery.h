#pragma once
// "Disconnect tracker": the stop-connection plan applied to a tracker record
// and written on its connection.
//
// Thread contract: main window's thread; the record is changed only inside
// TrackerRegistry::UpdateByImei, under the registry's lock, which the GPRS
// business workers take too.
#include <string>

#include "protocol/commands/disconnect_tracker.h"
#include "store/tracker_record.h"
#include "store/tracker_registry.h"
#include "tracking/report_intake.h"

namespace norvane::commands {

// Applies `plan` to `record` (call inside UpdateByImei) and returns the
// connection the plan's text must be written on now, without a line feed;
// 0 when nothing is to be written.
TrackerConnectionId ApplyDisconnectPlan(TrackerRecord& record, const DisconnectPlan& plan);

// "Disconnect tracker": applies `plan` to the tracker with `imei` and writes
// its text on the tracker's connection when the plan says so.
void DisconnectTracker(TrackerRegistry& registry, ReportIntake& intake, const std::string& imei,
                       const DisconnectPlan& plan);

}  // namespace norvane::commands
