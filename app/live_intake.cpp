/*
 * Carries each intake notification from the calling thread to the window thread: the text or
 * report is copied into a lambda, the lambda is queued to this object, and the signal is emitted
 * when the event loop runs it. A stored report takes a longer way: OnReportStored prepares its map
 * calls on the caller's thread, then Show keeps the list rows in step with the kept tracks and
 * emits reportShown. The row maps and the counter are touched on the window thread alone, so they
 * have no lock.
 */
#include "app/live_intake.h"

#include "app/track_drawing.h"

namespace norvane::app {

LiveIntake::LiveIntake(TrackerRegistry& registry, std::string templateFolder, QObject* parent)
    : QObject(parent), registry_(registry), templateFolder_(std::move(templateFolder)) {
  qRegisterMetaType<IntakeOutcome>();
  qRegisterMetaType<PositionReport>();
}

void LiveIntake::OnMessageLogLine(const std::string& line) {
  QMetaObject::invokeMethod(this, [this, text = QString::fromStdString(line)] { emit messageLogLine(text); },
                            Qt::QueuedConnection);
}

void LiveIntake::OnGprsStatus(const std::string& text) {
  QMetaObject::invokeMethod(this, [this, line = QString::fromStdString(text)] { emit gprsStatus(line); },
                            Qt::QueuedConnection);
}

void LiveIntake::OnTrackerStatus(const std::string& imei) {
  QMetaObject::invokeMethod(this, [this, id = QString::fromStdString(imei)] { emit trackerStatus(id); },
                            Qt::QueuedConnection);
}

void LiveIntake::OnLogonNotice(const std::string& trackerName) {
  QMetaObject::invokeMethod(this, [this, text = QString::fromStdString(trackerName)] { emit logonNotice(text); },
                            Qt::QueuedConnection);
}

void LiveIntake::OnReportStored(const PositionReport& report, bool inHistory, bool dropped) {
  IntakeOutcome outcome{report, inHistory, dropped, {}};
  // A report outside the history adds no track point, so its liveCalls stay empty.
  if (inHistory) {
    // Made under the registry's lock from the track the intake has just
    // extended, without copying the track.
    registry_.UpdateByImei(report.imei, [&](TrackerRecord& tracker) {
      outcome.liveCalls = LivePointCalls(tracker, dropped, templateFolder_);
    });
  }
  // mutable lets the lambda hand its own outcome on to Show by move.
  QMetaObject::invokeMethod(this, [this, outcome = std::move(outcome)]() mutable { Show(std::move(outcome)); },
                            Qt::QueuedConnection);
}

void LiveIntake::OnGeofenceAlarm(const PositionReport& report, bool stored) {
  QMetaObject::invokeMethod(this, [this, report, stored] { emit geofenceAlarm(report, stored); }, Qt::QueuedConnection);
}

void LiveIntake::OnLowBatteryAlarm(const PositionReport& report, bool stored) {
  QMetaObject::invokeMethod(this, [this, report, stored] { emit lowBatteryAlarm(report, stored); }, Qt::QueuedConnection);
}

void LiveIntake::OnJournalBacklog(uint64_t reports, int64_t oldestReceiveTime) {
  QMetaObject::invokeMethod(
      this, [this, reports, oldestReceiveTime] { emit journalBacklog(reports, oldestReceiveTime); }, Qt::QueuedConnection);
}

void LiveIntake::Show(IntakeOutcome outcome) {
  if (liveList_ != nullptr) {
    auto& rows = rowsOfTrack_[outcome.report.imei];
    // A full track lost its oldest point to this one, so that point's row goes too: rows 4, 5, 6
    // and a new row 7 become 5, 6, 7. After ForgetRows the deque is empty and nothing is removed.
    if (outcome.oldestDropped && !rows.empty()) {
      liveList_->RemoveId(rows.front());
      rows.pop_front();
    }
    const auto id = liveList_->Prepend(outcome.report);
    if (outcome.inHistory) {
      rows.push_back(id);
    } else {
      // Rows without a fix belong to no track, so no dropped point ever takes
      // them away: bounded here, or a tracker indoors for months fills memory.
      auto& unfixed = rowsWithoutFix_[outcome.report.imei];
      unfixed.push_back(id);
      // One row comes per report, so removing one is enough to return to the limit.
      if (unfixed.size() > kMaxReportHistory) {
        liveList_->RemoveId(unfixed.front());
        unfixed.pop_front();
      }
    }
  }
  ++shown_;
  emit reportShown(outcome);
}

}  // namespace norvane::app
