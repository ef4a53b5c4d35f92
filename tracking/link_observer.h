#pragma once
// Hears which trackers the intake holds a link to, for a node that tells the
// others (tracking/node_presence.h). Every call is a notification; none may
// block long.
//
// Thread contract: called on the intake's threads, several at once.
#include <string>

#include "protocol/position_report.h"
#include "store/tracker_record.h"

namespace norvane {

class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  // A report of a registered tracker was answered on an open connection.
  virtual void OnReportAnswered(const PositionReport& report, TrackerConnectionId connection) = 0;
  // The connection that was the tracker's link closed.
  virtual void OnLinkClosed(const std::string& imei, TrackerConnectionId connection) = 0;
};

}  // namespace norvane
