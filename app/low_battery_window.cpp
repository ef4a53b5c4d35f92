/*
 * Builds a modeless dialog once and refills it for each alarm: the constructor lays out three
 * labels and an OK button, and ShowReport writes a report into them, then sizes, places, shows and
 * raises the window. The IMEI kept from the last report tells which tracker the window belongs to.
 */
#include "app/low_battery_window.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/plain_text_widgets.h"
#include "tracking/intake_sink.h"

namespace norvane::app {

LowBatteryWindow::LowBatteryWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      tracker_(PlainLabel(this)),
      time_(PlainLabel(this)),
      coordinate_(PlainLabel(this)) {
  setWindowTitle(QStringLiteral("Low Battery alarm"));
  setModal(false);
  auto* group = new QGroupBox(QStringLiteral("Low Battery Alarm"), this);
  auto* form = new QFormLayout(group);
  form->addRow(QStringLiteral("Tracker : "), tracker_);
  form->addRow(QStringLiteral("Time :"), time_);
  form->addRow(QStringLiteral("Coordinate : "), coordinate_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(buttons);
}

void LowBatteryWindow::ShowReport(const PositionReport& report, bool stored) {
  imei_ = report.imei;
  tracker_->setText(QString::fromStdString(report.trackerName));
  time_->setText(QString::fromStdString(report.gpsDate + " : " + report.gpsTime +
                                        (stored ? "" : std::string("  ") + kNotStoredMark)));
  coordinate_->setText(QString::fromStdString(report.latitude + " : " + report.longitude));
  // The new texts may change the width, and the position below is reckoned from it, so the size is
  // settled first.
  adjustSize();
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen a width of 1024 is assumed.
  const int screenWidth = screen ? screen->geometry().width() : 1024;
  // On a screen 1920 wide, a window 300 wide goes to x = 1920 - 300 - 10 = 1610.
  move(screenWidth - frameGeometry().width() - kLowBatteryRightMarginPx, 0);
  show();
  raise();
}

QString LowBatteryWindow::trackerText() const { return tracker_->text(); }
QString LowBatteryWindow::timeText() const { return time_->text(); }
QString LowBatteryWindow::coordinateText() const { return coordinate_->text(); }

}  // namespace norvane::app
