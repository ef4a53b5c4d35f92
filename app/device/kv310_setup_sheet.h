#pragma once
// "KV-310 Setup": the three pages that edit a KV-310's configuration as read
// over USB ("Basic setup", "Parking and sleeping mode setup", "GPRS setup").
// OK runs the sheet's checks and stays open with the message when one fails.
//
// Thread contract: window thread only.
#include <array>

#include <QDialog>

#include "app/device/config_file_actions.h"
#include "app/device/sheet_fields.h"
#include "device/device_configuration.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;

namespace norvane::app {

class UserNotices;

// What the page shows for a report interval below this.
inline constexpr int kKv310MinShownReportInterval = 5;
// The fixing-time item shown when the tracker held no value (0).
inline constexpr int kKv310UnreadFixTimeItem = 2;

class Kv310SetupSheet : public QDialog {
  Q_OBJECT
 public:
  Kv310SetupSheet(const device::Kv310Configuration& config, CountryList countries, UserNotices& notices,
                  QWidget* parent = nullptr);

  device::Kv310Configuration Result() const;
  void accept() override;

  QTabWidget* pages() { return pages_; }
  IdentityFields& identity() { return identity_; }
  GprsFields& gprs() { return gprs_; }
  QCheckBox* smsDefaultOn() { return smsDefaultOn_; }
  QLineEdit* smsDefaultNumber() { return smsDefaultNumber_; }
  QComboBox* maxFixTime() { return maxFixTime_; }
  QComboBox* timeZone() { return timeZone_; }
  QComboBox* reportMode() { return reportMode_; }
  QLineEdit* reportModeNumber() { return reportModeNumber_; }
  QLineEdit* reportInterval() { return reportInterval_; }
  QComboBox* reportFormat() { return reportFormat_; }
  QLineEdit* reportCount() { return reportCount_; }
  QLineEdit* sos(size_t i) { return sos_.at(i); }
  QLineEdit* activation() { return activation_; }
  QLineEdit* interval() { return interval_; }
  QLineEdit* parkingReports() { return parkingReports_; }
  QLineEdit* parkingNumber() { return parkingNumber_; }
  QLineEdit* regularInterval() { return regularInterval_; }
  QLineEdit* alarmInterval() { return alarmInterval_; }
  QLineEdit* sleepReports() { return sleepReports_; }
  QLineEdit* sleepingNumber() { return sleepingNumber_; }
  QLineEdit* sensitivity() { return sensitivity_; }
  ConfigFileActions& files() { return files_; }

 private:
  void BuildBasicPage();
  QWidget* ParkingSleepingPage();
  void Load(const device::Kv310Configuration& config);

  device::Kv310Configuration initial_;
  UserNotices& notices_;
  QTabWidget* pages_;
  QWidget* basicPage_;
  IdentityFields identity_;
  QWidget* gprsPage_;
  GprsFields gprs_;
  QCheckBox* smsDefaultOn_ = nullptr;
  QLineEdit* smsDefaultNumber_ = nullptr;
  QComboBox* maxFixTime_ = nullptr;
  QComboBox* timeZone_ = nullptr;
  QComboBox* reportMode_ = nullptr;
  QLineEdit* reportModeNumber_ = nullptr;
  QLineEdit* reportInterval_ = nullptr;
  QComboBox* reportFormat_ = nullptr;
  QLineEdit* reportCount_ = nullptr;
  std::array<QLineEdit*, 3> sos_{};
  QLineEdit* activation_ = nullptr;
  QLineEdit* interval_ = nullptr;
  QLineEdit* parkingReports_ = nullptr;
  QLineEdit* parkingNumber_ = nullptr;
  QLineEdit* regularInterval_ = nullptr;
  QLineEdit* alarmInterval_ = nullptr;
  QLineEdit* sleepReports_ = nullptr;
  QLineEdit* sleepingNumber_ = nullptr;
  QLineEdit* sensitivity_ = nullptr;
  ConfigFileActions files_;
};

}  // namespace norvane::app
