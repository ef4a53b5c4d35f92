#include "server/log_sink.h"

#include <ctime>

namespace norvane::server {

void LogSink::Line(const std::string& text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = text;
  // Raw tracker lines may end in CR LF; one log line each.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::lock_guard<std::mutex> hold(lock_);
  out_ << stamp << " " << line << std::endl;
}

void LogSink::OnGeofenceAlarm(const PositionReport& report) {
  Line("Geofence Alarm  Tracker: " + report.trackerName + "  Date: " + report.gpsDate + ":" + report.gpsTime +
       "  Coordinate: " + report.latitude + ":" + report.longitude);
}

void LogSink::OnLowBatteryAlarm(const PositionReport& report) {
  Line("Low Battery Alarm  Tracker: " + report.trackerName + "  Time: " + report.gpsDate + " : " + report.gpsTime +
       "  Coordinate: " + report.latitude + " : " + report.longitude);
}

}  // namespace norvane::server
