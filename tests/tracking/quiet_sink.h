#pragma once
// An intake sink for tests that watch the trackers, the wire or the database,
// not the user interface.
#include <cstdint>
#include <string>

#include "tracking/intake_sink.h"

namespace norvane::test {

class QuietSink : public IntakeSink {
 public:
  void OnMessageLogLine(const std::string&) override {}
  void OnGprsStatus(const std::string&) override {}
  void OnTrackerStatus(const std::string&) override {}
  void OnLogonNotice(const std::string&) override {}
  void OnReportStored(const PositionReport&, bool, bool) override {}
  void OnGeofenceAlarm(const PositionReport&, bool) override {}
  void OnLowBatteryAlarm(const PositionReport&, bool) override {}
  void OnJournalBacklog(uint64_t, int64_t) override {}
};

}  // namespace norvane::test
