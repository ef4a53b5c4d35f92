#pragma once
// One registered tracker: the users row, the run-time state of its GPRS
// link, and its live track with the display values that follow from its
// position in the list.
//
// Thread contract: a plain value. The shared list lives in TrackerRegistry,
// which guards it; a TrackerRecord copy belongs to whoever holds it.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/link_state.h"
#include "protocol/position_report.h"
#include "protocol/tracker_model.h"

namespace norvane {

// Identifies the GPRS connection a tracker last reported on; 0 = none.
using TrackerConnectionId = uint64_t;

inline constexpr size_t kMaxReportHistory = 101;  // live track length per tracker

// The row of table users: what the operator registered.
struct TrackerRow {
  std::string imei;
  std::string name;
  std::string prefix;         // country code as chosen, e.g. "+886"
  std::string phone;          // without the country code
  int32_t icon = 0;           // 0..9, see IconFile
  int32_t enableDefault = 0;  // users.enabledefult: 1 = default return number on
  std::string defaultNumber;
  int32_t trackerType = kTrackerKv310;
};

// The tracker's GPRS link as the report intake keeps it, with the command
// waiting for its next report.
struct GprsLink {
  LinkState state = LinkState::kIdle;
  TrackerConnectionId connection = 0;
  std::string pendingCommand;  // command waiting for the next report, or the wait marker "2"
  int32_t pendingCloseFlag = 0;
  int64_t pendingCommandId = 0;   // its row in table commands; 0 for the wait marker
  int64_t pendingExpires = 0;     // when it stops being worth sending (seconds since the epoch)
  int64_t awaitingAnswerId = 0;   // a command sent, until the tracker's next report answers it
};

// What a map draws of the tracker: its last reports and their look, assigned
// by list position when the list is loaded.
struct LiveTrack {
  std::vector<PositionReport> reports;  // oldest first, at most kMaxReportHistory
  std::string colour = "#FF0000";
  std::string dotImage = "Dot1.png";
};

struct TrackerRecord : TrackerRow {
  GprsLink link;
  LiveTrack track;
};

// "(KV-220-GPRS)", "(KV-220-SMS)" or "(KV-310)" for the tracker tree item.
const char* TrackerTypeSuffix(int32_t trackerType);
// "VenTrix KV-220-GPRS", ... for the tracker tree's child item.
const char* TrackerModelName(int32_t trackerType);
// Map icon file name of icon index 0..9, empty for any other index.
const char* IconFile(int32_t icon);
// Track colour and dot image of the tracker at `position` in the list.
const char* TrackColour(size_t position);
const char* TrackDotImage(size_t position);

}  // namespace norvane
