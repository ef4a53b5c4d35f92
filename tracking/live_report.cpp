/*
 * Adds a report to the end of its tracker's live track, and passes geofence and low-battery
 * reports on to the sink as alarms.
 */
#include "tracking/live_report.h"

namespace norvane {
namespace {
constexpr const char* kNoGpsDate = "0000/00/00";
}  // namespace

LiveTrackChange AppendToLiveTrack(TrackerRecord& record, const PositionReport& report, size_t trackLength) {
  LiveTrackChange change;
  if (trackLength == 0 || report.gpsDate == kNoGpsDate) return change;
  std::vector<PositionReport>& reports = record.track.reports;
  // With a limit of 3 and 3 points held, the first goes before the new one is added, so 3 remain.
  if (reports.size() >= trackLength) {
    reports.erase(reports.begin());
    change.dropped = true;
  }
  reports.push_back(report);
  change.inHistory = true;
  return change;
}

void RaiseReportAlarm(IntakeSink& sink, const PositionReport& report, bool stored) {
  if (report.reportKind == kReportGeofenceAlarm) sink.OnGeofenceAlarm(report, stored);
  if (report.reportKind == kReportLowBattery) sink.OnLowBatteryAlarm(report, stored);
}

}  // namespace norvane
