#pragma once
// "Basic Setup": the program's settings that the operator edits.
//
// Thread contract: window thread only.
#include <functional>
#include <vector>

#include <QDialog>

#include "settings/settings.h"
#include "store/position_log.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace norvane::app {

class UserNotices;

inline constexpr int kMinGprsPort = 1000;
inline constexpr int kMaxGprsPort = 5000;
inline constexpr const char* kMustSelectCountryText = "Must select country/area code";
inline constexpr const char* kRestartToTakeEffectText = "Please restart Norvane to take effect.";

class BasicSetupDialog : public QDialog {
  Q_OBJECT
 public:
  using CountryList = std::function<std::vector<Country>()>;

  BasicSetupDialog(const Settings& settings, CountryList countries, UserNotices& notices, QWidget* parent = nullptr);

  // The edited values; valid after OK.
  const Settings& values() const { return result_; }

  // OK: refuses a prefix that is empty or lacks the "+", keeping the dialog open.
  void accept() override;

  // Controls, for the window's tests.
  QSpinBox* portBox() { return port_; }
  QComboBox* timeZoneBox() { return timeZone_; }
  QPushButton* prefixButton() { return prefix_; }
  QLineEdit* numberEdit() { return number_; }
  QCheckBox* autoGprsBox() { return autoGprs_; }
  QCheckBox* consoleModeBox() { return consoleMode_; }
  QCheckBox* autoSkypeBox() { return autoSkype_; }
  QComboBox* reportFormatBox() { return reportFormat_; }
  QComboBox* mapSourceBox() { return mapSource_; }

 private:
  void ChooseCountry();

  Settings result_;
  CountryList countries_;
  UserNotices& notices_;
  QSpinBox* port_;
  QCheckBox* autoGprs_;
  QCheckBox* consoleMode_;
  QComboBox* timeZone_;
  QPushButton* prefix_;
  QLineEdit* number_;
  QCheckBox* autoSkype_;
  QComboBox* reportFormat_;
  QComboBox* mapSource_;
};

// "+8", "0" as "+0", "-5": the time zone as the dialog lists it.
QString TimeZoneText(int hours);

}  // namespace norvane::app
