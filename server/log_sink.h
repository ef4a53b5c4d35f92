#pragma once
// The headless server's user interface: every notice of report intake becomes
// one line on a stream (stderr), prefixed with the local time. Texts are made
// inert (InertLogLine) first: a tracker's bytes never start a line of their own.
//
// Thread contract: safe on any thread; lines never interleave.
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>

#include "protocol/intake/intake_sink.h"

namespace norvane::server {

class LogSink : public IntakeSink {
 public:
  explicit LogSink(std::ostream& out) : out_(out) {}

  void Line(const std::string& text);

  void OnMessageLogLine(const std::string& line) override { Line(line); }
  void OnGprsStatus(const std::string&) override {}  // the same text reaches the message log
  void OnTrackerStatus(const std::string&) override {}
  void OnLogonNotice(const std::string& text) override { Line(text); }
  void OnReportStored(const PositionReport&, bool, bool) override {}
  void OnGeofenceAlarm(const PositionReport& report, bool stored) override;
  void OnLowBatteryAlarm(const PositionReport& report, bool stored) override;
  // Told when a backlog starts, every 10 s while it lasts, and when it is cleared.
  void OnJournalBacklog(uint64_t reports, int64_t oldestReceiveTime) override;

 private:
  std::mutex lock_;
  std::ostream& out_;
  std::mutex backlogLock_;
  bool backlogShown_ = false;
  std::chrono::steady_clock::time_point backlogToldAt_{};
};

}  // namespace norvane::server
