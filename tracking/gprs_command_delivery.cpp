/*
 * Applies a disconnect plan to the tracker's record inside the registry update and writes the
 * plan's text only after that update has returned, so the write does not hold the registry's lock.
 */
#include "tracking/gprs_command_delivery.h"

namespace norvane::commands {

TrackerConnectionId ApplyDisconnectPlan(TrackerRecord& record, const DisconnectPlan& plan) {
  if (plan.setPendingCommand) record.link.pendingCommand = plan.pendingCommand;
  if (plan.pendingCloseFlag) record.link.pendingCloseFlag = 1;
  return plan.sendOnConnection ? record.link.connection : 0;
}

void DisconnectTracker(TrackerRegistry& registry, ReportIntake& intake, const std::string& imei,
                       const DisconnectPlan& plan) {
  // Stays 0 for an unknown IMEI, and then nothing is written.
  TrackerConnectionId connection = 0;
  registry.UpdateByImei(imei, [&](TrackerRecord& record) { connection = ApplyDisconnectPlan(record, plan); });
  if (connection != 0) intake.WriteOn(connection, plan.text);
}

}  // namespace norvane::commands
