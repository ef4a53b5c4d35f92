#include "server/log_sink.h"

#include <ctime>

#include "platform/inert_text.h"
#include "protocol/intake/journal_drainer.h"

namespace norvane::server {

void LogSink::Line(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  // Lines carry tracker bytes: inert, they can neither forge a line nor drive the terminal.
  const std::string line = InertLogLine(text);
  std::lock_guard<std::mutex> hold(lock_);
  out_ << stamp << " " << line << std::endl;
}

void LogSink::OnJournalBacklog(uint64_t reports, int64_t oldestReceiveTime) {
  constexpr std::chrono::seconds kRepeat{10};
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> hold(backlogLock_);
    if (reports == 0) {
      if (!backlogShown_) return;
      backlogShown_ = false;
    } else {
      if (backlogShown_ && now - backlogToldAt_ < kRepeat) return;
      backlogShown_ = true;
      backlogToldAt_ = now;
    }
  }
  if (reports == 0) Line("Journal backlog cleared: every answered report is in the database");
  else Line("Journal backlog: " + JournalBacklogText(reports, oldestReceiveTime, std::time(nullptr)));
}

void LogSink::OnGeofenceAlarm(const PositionReport& report, bool stored) {
  Line("Geofence Alarm  Tracker: " + report.trackerName + "  Date: " + report.gpsDate + ":" + report.gpsTime +
       "  Coordinate: " + report.latitude + ":" + report.longitude + (stored ? "" : std::string("  ") + kNotStoredMark));
}

void LogSink::OnLowBatteryAlarm(const PositionReport& report, bool stored) {
  Line("Low Battery Alarm  Tracker: " + report.trackerName + "  Time: " + report.gpsDate + " : " + report.gpsTime +
       "  Coordinate: " + report.latitude + " : " + report.longitude + (stored ? "" : std::string("  ") + kNotStoredMark));
}

}  // namespace norvane::server
