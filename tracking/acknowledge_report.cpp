#include "tracking/acknowledge_report.h"

#include <utility>

namespace norvane {

Acknowledgement AcknowledgeReport(TrackerRecord& tracker, TrackerConnectionId connection, const PositionReport& report,
                                  int64_t now) {
  Acknowledgement result;
  result.answeredCommand = std::exchange(tracker.awaitingAnswerId, 0);
  if (tracker.pendingCommandId != 0 && tracker.pendingExpires <= now) {
    result.expiredCommand = std::exchange(tracker.pendingCommandId, 0);
    tracker.pendingCommand.clear();
    tracker.pendingCloseFlag = 0;
  }
  auto enter = [&](LinkState state) {
    if (tracker.linkState != state) result.changed = true;
    tracker.linkState = state;
  };
  auto sendPending = [&] {
    result.sends.push_back(tracker.pendingCommand);
    tracker.pendingCommand.clear();
    result.sentCommand = std::exchange(tracker.pendingCommandId, 0);
    tracker.awaitingAnswerId = result.sentCommand;
  };
  switch (report.reportKind) {
    case kReportLogon:
      enter(LinkState::kReporting);
      break;
    case kReportRegular1:
    case kReportRegular2:
      enter(LinkState::kPeriodic);
      if (tracker.pendingCommand == kWaitMarker) {
        tracker.pendingCommand.clear();
        tracker.linkState = LinkState::kIdle;
        result.changed = true;
        return result;
      }
      break;
    case kReportCommandPoll:
      enter(LinkState::kAwaitingCommand);
      if (!tracker.pendingCommand.empty()) {
        sendPending();
        tracker.linkState = LinkState::kIdle;
        result.changed = true;
      } else if (tracker.pendingCloseFlag) {
        tracker.linkState = LinkState::kIdle;
        tracker.pendingCloseFlag = 0;
        result.changed = true;
      }
      break;
    default:
      break;
  }
  if (tracker.trackerConnection == connection) {
    if (!tracker.pendingCommand.empty()) {
      sendPending();
      if (tracker.pendingCloseFlag) {
        tracker.linkState = LinkState::kIdle;
        result.changed = true;
      }
      return result;
    }
  } else {
    result.released = tracker.trackerConnection;
    tracker.trackerConnection = connection;
  }
  result.sends.push_back(AcknowledgementText(tracker.trackerType));
  return result;
}

}  // namespace norvane
