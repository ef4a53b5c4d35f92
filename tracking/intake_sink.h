#pragma once
// How report intake reaches the user interface (the desktop window or the
// headless server's log). Every call is a notification; none may block long.
//
// Thread contract: called on GPRS business worker threads, several at once;
// implementations hand the work to their own thread as they need.
#include <cstdint>
#include <string>

#include "protocol/position_report.h"

namespace norvane {

// Added to an alarm whose report could not be stored.
inline constexpr const char* kNotStoredMark = "(not stored)";

class IntakeSink {
 public:
  virtual ~IntakeSink() = default;
  // A new top line of the message log (raw messages, connection events),
  // already inert (InertLogLine).
  virtual void OnMessageLogLine(const std::string& line) = 0;
  // The GPRS status line ("127.0.0.1-Connected", "... - 3-Disconnected").
  virtual void OnGprsStatus(const std::string& text) = 0;
  // A tracker's link state or queue changed (empty IMEI: only redraw the tree).
  virtual void OnTrackerStatus(const std::string& imei) = 0;
  // "<name>- Logon" notice for a tracker whose link changed.
  virtual void OnLogonNotice(const std::string& trackerName) = 0;
  // A stored report for the report list and the latest-report panel; `inHistory`
  // tells whether it was appended to the tracker's live track, `dropped`
  // whether the oldest point left it.
  virtual void OnReportStored(const PositionReport& report, bool inHistory, bool dropped) = 0;
  // Alarms are raised whether or not their report could be stored; `stored`
  // tells which, so that the operator knows the history lacks it.
  virtual void OnGeofenceAlarm(const PositionReport& report, bool stored) = 0;
  virtual void OnLowBatteryAlarm(const PositionReport& report, bool stored) = 0;
  // Reports answered and not yet in the database (they wait in the journal),
  // and the receive time of the oldest of them (0 when none wait).
  virtual void OnJournalBacklog(uint64_t reports, int64_t oldestReceiveTime) = 0;
};

}  // namespace norvane
