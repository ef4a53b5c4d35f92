/*
 * Moves the link state by the kind of report, then picks the answer: a queued command, the
 * acknowledgement, or both. It also ties the tracker to the connection the report came on.
 */
#include "protocol/intake/acknowledge_report.h"

namespace norvane {

Acknowledgement AcknowledgeReport(TrackerRecord& tracker, TrackerConnectionId connection, const PositionReport& report) {
  Acknowledgement result;
  auto enter = [&](int32_t state) {
    if (tracker.linkState != state) result.changed = true;
    tracker.linkState = state;
  };
  // Clearing the queue makes sure a command is sent once.
  auto sendPending = [&] {
    result.sends.push_back(tracker.pendingCommand);
    tracker.pendingCommand.clear();
  };
  switch (report.reportKind) {
    case kReportLogon:
      enter(1);
      break;
    case kReportRegular1:
    case kReportRegular2:
      enter(2);
      // The marker is not a command: it ends the link without any answer, and the connection
      // fields stay as they are.
      if (tracker.pendingCommand == kWaitMarker) {
        tracker.pendingCommand.clear();
        tracker.linkState = 0;
        result.changed = true;
        return result;
      }
      break;
    case kReportCommandPoll:
      enter(3);
      // The command is sent first; with the queue then empty, the code below adds the
      // acknowledgement after it.
      if (!tracker.pendingCommand.empty()) {
        sendPending();
        tracker.linkState = 0;
        result.changed = true;
      } else if (tracker.pendingCloseFlag) {
        tracker.linkState = 0;
        tracker.pendingCloseFlag = 0;
        result.changed = true;
      }
      break;
    default:
      break;
  }
  if (tracker.trackerConnection == connection) {
    // On the known connection a queued command replaces the acknowledgement. On a new one it stays
    // queued and the acknowledgement goes out.
    if (!tracker.pendingCommand.empty()) {
      sendPending();
      if (tracker.pendingCloseFlag) {
        tracker.linkState = 0;
        result.changed = true;
      }
      return result;
    }
  } else {
    result.released = tracker.trackerConnection;
    tracker.trackerConnection = connection;
  }
  result.sends.push_back(tracker.trackerType == kTrackerKv310 ? kAckTextKv310 : kAckText);
  return result;
}

}  // namespace norvane
