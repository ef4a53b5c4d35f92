#pragma once
// The notices of the report intake: the geofence alarm (sound and a popup
// for 10 seconds), the low-battery windows (one per IMEI) and the logon notice.
//
// Thread contract: window thread only.
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "app/popup_notice.h"
#include "app/sound_player.h"
#include "protocol/position_report.h"

class QWidget;

namespace norvane::app {

class LowBatteryWindow;

inline constexpr int kGeofenceNoticeMs = 10000;
inline constexpr int kLogonNoticeMs = 3000;
inline constexpr int kNoticeFontTenthsOfPoint = 100;

// "Geofence Alarm \n Tracker: %s   \n Date: %s:%s \n Coordinate: %s:%s", and a
// last line "(not stored)" when its report could not be stored.
QString GeofenceAlarmText(const PositionReport& report, bool stored = true);

class AlarmNotices {
 public:
  // `soundFile`: played with each geofence alarm when it exists.
  AlarmNotices(QWidget* window, QString soundFile);
  ~AlarmNotices();

  void GeofenceAlarm(const PositionReport& report, bool stored = true);
  void LowBatteryAlarm(const PositionReport& report, bool stored = true);
  // "<name>- Logon", as the intake words it.
  void LogonNotice(const std::string& text);

  // The open low-battery windows (closed ones are dropped).
  std::vector<LowBatteryWindow*> LowBatteryWindows();
  PopupNotice* lastPopup() const { return lastPopup_; }
  const SoundPlayer& sound() const { return sound_; }

 private:
  PopupNotice* Popup(const QString& text, int displayMs);

  QWidget* window_;
  QString soundFile_;
  SoundPlayer sound_;
  std::vector<QPointer<LowBatteryWindow>> lowBattery_;
  QPointer<PopupNotice> lastPopup_;
  QPointer<PopupNotice> logonPopup_;
};

}  // namespace norvane::app
