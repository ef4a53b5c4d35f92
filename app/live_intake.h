#pragma once
// The desktop's end of report intake: the notifications of the GPRS workers
// (stored reports, alarms, logon notices, status lines, log lines) become
// queued calls on the window thread, where the report is listed, drawn and
// alarmed.
//
// Storage never waits for the window: the intake stores and answers on its
// worker and only then notifies; the notification posts and returns at once,
// so a window busy with a dialog or a slow map never holds up the database.
//
// Thread contract: the IntakeSink calls come from any thread; everything else,
// and every signal, on the window thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include <QObject>
#include <QString>

#include "app/report_list_model.h"
#include "app/script_call.h"
#include "protocol/position_report.h"
#include "store/tracker_registry.h"
#include "tracking/intake_sink.h"

namespace norvane::app {

// What the window does with one stored report.
struct IntakeOutcome {
  PositionReport report;  // the stored copy, with the tracker's name and phone
  bool inHistory = false;  // has a fix date: appended to the live track
  bool oldestDropped = false;
  ScriptCalls liveCalls;  // the map calls of the new point (drawn when tracks are shown)
};

class LiveIntake : public QObject, public IntakeSink {
  Q_OBJECT
 public:
  LiveIntake(TrackerRegistry& registry, std::string templateFolder, QObject* parent = nullptr);

  // IntakeSink, any thread.
  void OnMessageLogLine(const std::string& line) override;
  void OnGprsStatus(const std::string& text) override;
  void OnTrackerStatus(const std::string& imei) override;
  void OnLogonNotice(const std::string& trackerName) override;
  void OnReportStored(const PositionReport& report, bool inHistory, bool dropped) override;
  void OnGeofenceAlarm(const PositionReport& report, bool stored) override;
  void OnLowBatteryAlarm(const PositionReport& report, bool stored) override;
  void OnJournalBacklog(uint64_t reports, int64_t oldestReceiveTime) override;

  // Window thread: the list of live rows that dropped points are removed from.
  void SetLiveList(ReportListModel* list) { liveList_ = list; }
  // Forgets which rows belong to the kept tracks (after the list or the tracks were cleared).
  void ForgetRows() {
    rowsOfTrack_.clear();
    rowsWithoutFix_.clear();
  }
  // Reports listed on the window thread so far.
  uint64_t shownCount() const { return shown_; }

 signals:
  void reportShown(const norvane::app::IntakeOutcome& outcome);
  void messageLogLine(const QString& line);
  void gprsStatus(const QString& text);
  void trackerStatus(const QString& imei);
  void logonNotice(const QString& trackerName);
  void geofenceAlarm(const norvane::PositionReport& report, bool stored);
  void lowBatteryAlarm(const norvane::PositionReport& report, bool stored);
  void journalBacklog(quint64 reports, qint64 oldestReceiveTime);

 private:
  void Show(IntakeOutcome outcome);

  TrackerRegistry& registry_;
  const std::string templateFolder_;
  ReportListModel* liveList_ = nullptr;
  // Per IMEI the list rows of the kept track points, oldest first.
  std::map<std::string, std::deque<ReportListModel::RowId>> rowsOfTrack_;
  // Per IMEI the list rows of reports without a fix, oldest first: the newest
  // kMaxReportHistory are kept, like a track.
  std::map<std::string, std::deque<ReportListModel::RowId>> rowsWithoutFix_;
  uint64_t shown_ = 0;
};

}  // namespace norvane::app

Q_DECLARE_METATYPE(norvane::app::IntakeOutcome)
Q_DECLARE_METATYPE(norvane::PositionReport)
