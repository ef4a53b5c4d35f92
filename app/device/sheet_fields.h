#pragma once
// Building blocks of the setup sheets: choice combos, number edits, the
// tracker's identity (name, country/area code, phone number, IMEI, firmware
// version) and the GPRS parameters, each loading from and storing into the
// device configuration record.
//
// Thread contract: window thread only.
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "device/device_configuration.h"
#include "store/position_log.h"

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace norvane::app {

using CountryList = std::function<std::vector<Country>()>;

// A drop-down list of `items`.
QComboBox* MakeChoice(QWidget* parent, const QStringList& items);
// The "Maximum GPS Fixing Time" items of both models: "1" to "10" minutes.
QStringList FixTimeItems();
// An edit for a whole number (digits only, as the tracker's fields take).
QLineEdit* MakeNumberEdit(QWidget* parent);
int NumberOf(const QLineEdit* edit);
// `index` clamped to the items of `combo`, so a value the tracker holds but
// the list does not offer shows the first item rather than nothing.
void SelectIndex(QComboBox* combo, int index);

class IdentityFields {
 public:
  // Adds the rows "Tracker name :", "Country/Area code :", "Phone number :",
  // "IMEI :" and "Firmware Version :" (the label of which `firmwareLabel` names).
  IdentityFields(QWidget* page, QFormLayout* form, CountryList countries, const QString& firmwareLabel);

  void Load(const device::TrackerIdentity& identity);
  void Store(device::TrackerIdentity& identity) const;

  QLineEdit* name() { return name_; }
  QPushButton* prefix() { return prefix_; }
  QLineEdit* phone() { return phone_; }
  QLineEdit* imei() { return imei_; }
  QLineEdit* firmware() { return firmware_; }

 private:
  QLineEdit* name_;
  QPushButton* prefix_;
  QLineEdit* phone_;
  QLineEdit* imei_;
  QLineEdit* firmware_;
};

class GprsFields {
 public:
  // The page of messages +3 and +4; `apnLabel` differs between the models' sheets.
  GprsFields(QWidget* page, const QString& apnLabel);

  void Load(const device::GprsSettings& gprs);
  void Store(device::GprsSettings& gprs) const;

  QLineEdit* server() { return server_; }
  QLineEdit* port() { return port_; }
  QLineEdit* apn() { return apn_; }
  QLineEdit* user() { return user_; }
  QLineEdit* password() { return password_; }
  QLineEdit* dns1() { return dns1_; }
  QLineEdit* dns2() { return dns2_; }

 private:
  QLineEdit* server_;
  QLineEdit* port_;
  QLineEdit* apn_;
  QLineEdit* user_;
  QLineEdit* password_;
  QLineEdit* dns1_;
  QLineEdit* dns2_;
};

}  // namespace norvane::app
