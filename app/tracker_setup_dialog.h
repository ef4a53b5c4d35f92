#pragma once
// The tracker's setup pages for "Add" and "Edit": name, phone with its
// country code, IMEI, map icon and model.
//
// Thread contract: window thread only.
#include <vector>

#include <QDialog>

#include "store/position_log.h"
#include "store/tracker_record.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace norvane::app {

class UserNotices;

class TrackerSetupDialog : public QDialog {
  Q_OBJECT
 public:
  TrackerSetupDialog(const TrackerRecord& initial, std::vector<Country> countries, UserNotices& notices,
                     QWidget* parent = nullptr);

  // The entered stored fields (the run-time fields of `initial` are kept).
  TrackerRecord Result() const;
  // OK needs a name and an IMEI: the registry finds trackers by them.
  void accept() override;

  QLineEdit* nameEdit() { return name_; }
  QPushButton* prefixButton() { return prefix_; }
  QLineEdit* phoneEdit() { return phone_; }
  QLineEdit* imeiEdit() { return imei_; }
  QComboBox* iconBox() { return icon_; }
  QComboBox* typeBox() { return type_; }

 private:
  TrackerRecord initial_;
  std::vector<Country> countries_;
  UserNotices& notices_;
  QLineEdit* name_;
  QPushButton* prefix_;
  QLineEdit* phone_;
  QLineEdit* imei_;
  QComboBox* icon_;
  QComboBox* type_;
};

}  // namespace norvane::app
