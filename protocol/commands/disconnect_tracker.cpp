#include "protocol/commands/disconnect_tracker.h"

#include "protocol/commands/gprs_command_texts.h"

namespace norvane::commands {
DisconnectPlan PlanDisconnect(std::string_view imei, LinkState linkState) {
  DisconnectPlan plan;
  if (linkState == LinkState::kIdle) return plan;
  plan.text = StopConnectionText(imei);
  if (linkState == LinkState::kPeriodic) {
    plan.sendOnConnection = true;
    plan.setPendingCommand = true;
    plan.pendingCommand = std::string(kStopWaitMarker);
  } else if (linkState == LinkState::kReporting) {
    plan.sendOnConnection = true;
  } else {
    // Waiting for a command poll (kind 3): the text goes with the next report.
    plan.setPendingCommand = true;
    plan.pendingCommand = plan.text;
    plan.pendingCloseFlag = true;
  }
  return plan;
}

}  // namespace norvane::commands
