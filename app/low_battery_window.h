#pragma once
// "Low Battery alarm": a small top-most window per tracker; a later alarm of
// the same IMEI updates the open window instead of opening another.
//
// Thread contract: window thread only.
#include <string>

#include <QDialog>

#include "protocol/position_report.h"

class QLabel;

namespace norvane::app {

inline constexpr int kLowBatteryRightMarginPx = 10;

class LowBatteryWindow : public QDialog {
  Q_OBJECT
 public:
  explicit LowBatteryWindow(QWidget* parent = nullptr);

  // Sets the IMEI and the three texts, places the window at the top right of the screen and shows it.
  // `stored` false: the time line says the report is not in the history.
  void ShowReport(const PositionReport& report, bool stored = true);
  const std::string& imei() const { return imei_; }

  QString trackerText() const;
  QString timeText() const;
  QString coordinateText() const;

 private:
  std::string imei_;
  QLabel* tracker_;
  QLabel* time_;
  QLabel* coordinate_;
};

}  // namespace norvane::app
