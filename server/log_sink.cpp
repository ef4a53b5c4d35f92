#include "server/log_sink.h"

#include <ctime>

#include "platform/inert_text.h"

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

void LogSink::OnGeofenceAlarm(const PositionReport& report, bool stored) {
  Line("Geofence Alarm  Tracker: " + report.trackerName + "  Date: " + report.gpsDate + ":" + report.gpsTime +
       "  Coordinate: " + report.latitude + ":" + report.longitude + (stored ? "" : std::string("  ") + kNotStoredMark));
}

void LogSink::OnLowBatteryAlarm(const PositionReport& report, bool stored) {
  Line("Low Battery Alarm  Tracker: " + report.trackerName + "  Time: " + report.gpsDate + " : " + report.gpsTime +
       "  Coordinate: " + report.latitude + " : " + report.longitude + (stored ? "" : std::string("  ") + kNotStoredMark));
}

}  // namespace norvane::server
