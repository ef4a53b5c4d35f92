/*
 * Copies the plan's pending state into the record, leaving fields the plan does not set as they
 * were, and picks the connection.
 */
#include "protocol/commands/gprs_command_delivery.h"

namespace norvane::commands {

TrackerConnectionId ApplyDisconnectPlan(TrackerRecord& record, const DisconnectPlan& plan) {
  if (plan.setPendingCommand) record.pendingCommand = plan.pendingCommand;
  if (plan.pendingCloseFlag) record.pendingCloseFlag = 1;
  return plan.sendOnConnection ? record.trackerConnection : 0;
}

}  // namespace norvane::commands
