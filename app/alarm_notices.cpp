/*
 * Shows and sounds what the report intake has to tell the operator. A geofence report plays the
 * sound file and opens a popup, a low-battery report goes to the window already open for its IMEI
 * or to a new one, and a logon text reuses the logon popup while that is visible. Popups and
 * windows are held through QPointer, which turns null when Qt deletes the widget, so a stored one
 * is tested before it is used again.
 */
#include "app/alarm_notices.h"

#include <QFileInfo>

#include "app/low_battery_window.h"
#include "app/popup_notice.h"
#include "tracking/intake_sink.h"

namespace norvane::app {

QString GeofenceAlarmText(const PositionReport& r, bool stored) {
  return QString::fromStdString("Geofence Alarm \n Tracker: " + r.trackerName + "   \n Date: " + r.gpsDate + ":" +
                                r.gpsTime + " \n Coordinate: " + r.latitude + ":" + r.longitude +
                                (stored ? "" : std::string(" \n ") + kNotStoredMark));
}

AlarmNotices::AlarmNotices(QWidget* window, QString soundFile) : window_(window), soundFile_(std::move(soundFile)) {}

AlarmNotices::~AlarmNotices() = default;

PopupNotice* AlarmNotices::Popup(const QString& text, int displayMs) {
  auto* popup = new PopupNotice(window_, text, displayMs, PopupNotice::kFadeIn | PopupNotice::kFadeOut);
  popup->SetTextColor(QColor(255, 255, 255));
  popup->SetTextFont(QStringLiteral("Impact"), kNoticeFontTenthsOfPoint, 0);
  popup->ShowNotice();
  lastPopup_ = popup;
  return popup;
}

void AlarmNotices::GeofenceAlarm(const PositionReport& report, bool stored) {
  // A missing file or a source that fails to load skips only the sound; the popup below is shown
  // either way.
  if (QFileInfo(soundFile_).isFile() && sound_.SetSource(soundFile_, SoundPlayer::SourceKind::kFile)) sound_.Play();
  Popup(GeofenceAlarmText(report, stored), kGeofenceNoticeMs);
}

void AlarmNotices::LowBatteryAlarm(const PositionReport& report, bool stored) {
  for (LowBatteryWindow* open : LowBatteryWindows()) {
    if (open->imei() == report.imei) {
      open->ShowReport(report, stored);
      return;
    }
  }
  // Reached only when no visible window has this IMEI, so a tracker whose window was closed gets a
  // new one.
  auto* created = new LowBatteryWindow(window_);
  created->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(created, &QDialog::finished, created, &QObject::deleteLater);
  lowBattery_.emplace_back(created);
  created->ShowReport(report, stored);
}

void AlarmNotices::LogonNotice(const std::string& text) {
  // One logon notice at a time: trackers logging on together replace each other's text.
  if (!logonPopup_.isNull() && logonPopup_->isVisible()) {
    logonPopup_->Replace(QString::fromStdString(text));
    return;
  }
  logonPopup_ = Popup(QString::fromStdString(text), kLogonNoticeMs);
}

std::vector<LowBatteryWindow*> AlarmNotices::LowBatteryWindows() {
  std::vector<LowBatteryWindow*> open;
  // Pruning comes first because the raw pointers returned below must not be null; a window that is
  // hidden but not yet deleted counts as closed too.
  std::erase_if(lowBattery_, [](const QPointer<LowBatteryWindow>& w) { return w.isNull() || !w->isVisible(); });
  for (const auto& window : lowBattery_) open.push_back(window.data());
  return open;
}

}  // namespace norvane::app
