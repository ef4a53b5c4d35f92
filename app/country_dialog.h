#pragma once
// "Select Country/Area code": the country list; OK takes the chosen code.
//
// Thread contract: window thread only.
#include <string>
#include <vector>

#include <QDialog>

#include "store/position_log.h"

class QTreeWidget;

namespace norvane::app {

class CountryDialog : public QDialog {
  Q_OBJECT
 public:
  CountryDialog(const std::vector<Country>& countries, QWidget* parent = nullptr);

  // "+886" of the chosen row, blanks trimmed; empty until OK.
  const QString& chosenCode() const { return chosen_; }
  QTreeWidget* list() { return list_; }

  // OK: with a row selected takes its code and closes; without one does nothing.
  void accept() override;

 private:
  QTreeWidget* list_;
  QString chosen_;
};

}  // namespace norvane::app
