#pragma once
// "KV-220 Setup": the five pages that edit a KV-220's configuration as read
// over USB ("Basic Setup", "Phone Mode", "Return Phone Number", "Phone List",
// "GPRS Parameter"). OK runs the sheet's checks and stays open with the
// message when one fails. Quick dials 1 to 3 and phone numbers 1 to 3 are the
// same three values, so editing either shows in the other.
//
// Thread contract: window thread only.
#include <array>

#include <QDialog>

#include "app/device/config_file_actions.h"
#include "app/device/sheet_fields.h"
#include "device/device_configuration.h"

class QComboBox;
class QLineEdit;
class QTabWidget;

namespace norvane::app {

class UserNotices;

class Kv220SetupSheet : public QDialog {
  Q_OBJECT
 public:
  Kv220SetupSheet(const device::Kv220Configuration& config, CountryList countries, UserNotices& notices,
                  QWidget* parent = nullptr);

  // The record with the sheet's values.
  device::Kv220Configuration Result() const;
  void accept() override;

  QTabWidget* pages() { return pages_; }
  IdentityFields& identity() { return identity_; }
  GprsFields& gprs() { return gprs_; }
  QComboBox* returnType() { return returnType_; }
  QComboBox* answerMode() { return answerMode_; }
  QComboBox* maxFixTime() { return maxFixTime_; }
  QComboBox* checkPhoneList() { return checkPhoneList_; }
  QComboBox* smsProtocol() { return smsProtocol_; }
  QComboBox* timeZone() { return timeZone_; }
  QLineEdit* sos(size_t i) { return sos_.at(i); }
  QLineEdit* quickDial(size_t i) { return quickDial_.at(i); }
  QLineEdit* phoneNumber(size_t i) { return phones_.at(i); }
  ConfigFileActions& files() { return files_; }

 private:
  QWidget* PhoneModePage();
  QWidget* ReturnNumberPage();
  QWidget* PhoneListPage();
  void Load(const device::Kv220Configuration& config);

  device::Kv220Configuration initial_;
  UserNotices& notices_;
  QTabWidget* pages_;
  QWidget* basicPage_;
  IdentityFields identity_;
  QWidget* gprsPage_;
  GprsFields gprs_;
  QComboBox* returnType_ = nullptr;
  QComboBox* answerMode_ = nullptr;
  QComboBox* maxFixTime_ = nullptr;
  QComboBox* checkPhoneList_ = nullptr;
  QComboBox* smsProtocol_ = nullptr;
  QComboBox* timeZone_ = nullptr;
  std::array<QLineEdit*, 3> sos_{};
  std::array<QLineEdit*, 3> quickDial_{};
  std::array<QLineEdit*, 10> phones_{};
  ConfigFileActions files_;
};

}  // namespace norvane::app
