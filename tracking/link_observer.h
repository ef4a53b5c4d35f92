#pragma once
// Hears which trackers the intake holds a link to, for a node that tells the
// others (tracking/node_presence.h). Every call is a notification; none may
// block long.
//
// Thread contract: called on the intake's threads, several at once.
#include <cstdint>
#include <string>

#include "protocol/position_report.h"
#include "store/tracker_record.h"

namespace norvane {

class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  // A report of a registered tracker was answered on an open connection at
  // `now` (seconds): for the first report of each second of a tracker on a
  // connection, and for every report while WantsEveryAnswer.
  virtual void OnReportAnswered(const PositionReport& report, TrackerConnectionId connection, int64_t now) = 0;
  virtual bool WantsEveryAnswer() const = 0;
  // The connection that was the tracker's link closed.
  virtual void OnLinkClosed(const std::string& imei, TrackerConnectionId connection) = 0;
};

}  // namespace norvane
