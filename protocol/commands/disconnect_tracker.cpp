#include "protocol/commands/disconnect_tracker.h"

#include "protocol/commands/command_target.h"
#include "protocol/commands/gprs_command_texts.h"

namespace norvane::commands {
namespace {

constexpr int kLinkReporting = 1;
constexpr int kLinkPeriodic = 2;

}  // namespace

DisconnectPlan PlanDisconnect(std::string_view imei, int linkState) {
  DisconnectPlan plan;
  if (linkState == kLinkIdle) return plan;
  plan.text = StopConnectionText(imei);
  if (linkState == kLinkPeriodic) {
    plan.sendOnConnection = true;
    plan.setPendingCommand = true;
    plan.pendingCommand = std::string(kStopWaitMarker);
  } else if (linkState == kLinkReporting) {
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
