/*
 * Works out what a tracker's report is answered with and updates the tracker's link record in
 * place. Earlier commands are settled first, then the report kind moves the link state, and last
 * the pending command or the acknowledgement is chosen. Nothing is sent here: texts and command
 * ids go back in the result.
 */
#include "tracking/acknowledge_report.h"

#include <utility>

namespace norvane {

Acknowledgement AcknowledgeReport(TrackerRecord& tracker, TrackerConnectionId connection, const PositionReport& report,
                                  int64_t now) {
  Acknowledgement result;
  // Cleared before sendPending can set it again, so a report never answers a command sent in reply
  // to it.
  result.answeredCommand = std::exchange(tracker.link.awaitingAnswerId, 0);
  // Runs before any send, so a command whose expiry equals now is already dropped.
  if (tracker.link.pendingCommandId != 0 && tracker.link.pendingExpires <= now) {
    result.expiredCommand = std::exchange(tracker.link.pendingCommandId, 0);
    tracker.link.pendingCommand.clear();
    tracker.link.pendingCloseFlag = 0;
  }
  auto enter = [&](LinkState state) {
    if (tracker.link.state != state) result.changed = true;
    tracker.link.state = state;
  };
  auto sendPending = [&] {
    result.sends.push_back(tracker.link.pendingCommand);
    tracker.link.pendingCommand.clear();
    result.sentCommand = std::exchange(tracker.link.pendingCommandId, 0);
    tracker.link.awaitingAnswerId = result.sentCommand;
  };
  switch (report.reportKind) {
    case kReportLogon:
      enter(LinkState::kReporting);
      break;
    case kReportRegular1:
    case kReportRegular2:
      enter(LinkState::kPeriodic);
      // The marker is used up in silence: no text is returned, and the stored connection stays as
      // it was.
      if (tracker.link.pendingCommand == kWaitMarker) {
        tracker.link.pendingCommand.clear();
        tracker.link.state = LinkState::kIdle;
        result.changed = true;
        return result;
      }
      break;
    case kReportCommandPoll:
      enter(LinkState::kAwaitingCommand);
      if (!tracker.link.pendingCommand.empty()) {
        // Sent even over a new connection; the emptied text then lets the acknowledgement follow
        // it.
        sendPending();
        tracker.link.state = LinkState::kIdle;
        result.changed = true;
      } else if (tracker.link.pendingCloseFlag) {
        tracker.link.state = LinkState::kIdle;
        tracker.link.pendingCloseFlag = 0;
        result.changed = true;
      }
      break;
    default:
      break;
  }
  if (tracker.link.connection == connection) {
    // Here the command takes the place of the acknowledgement; over a new connection it stays
    // pending.
    if (!tracker.link.pendingCommand.empty()) {
      sendPending();
      if (tracker.link.pendingCloseFlag) {
        tracker.link.state = LinkState::kIdle;
        result.changed = true;
      }
      return result;
    }
  } else {
    result.released = tracker.link.connection;
    tracker.link.connection = connection;
  }
  result.sends.push_back(AcknowledgementText(tracker.trackerType));
  return result;
}

}  // namespace norvane
