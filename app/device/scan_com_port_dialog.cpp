/*
 * Shows a COM port scan while it runs and hands back the port chosen. A single-shot timer calls
 * RunScan once the dialog is up; ScanComPorts gets this object for its lines, messages and event
 * pumping, so the buttons can work while RunScan is still on the stack. The buttons therefore
 * leave flags behind for the running scan as well as closing the dialog.
 */
#include "app/device/scan_com_port_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/device/ui_pump.h"
#include "app/user_notices.h"

namespace norvane::app {

ScanComPortDialog::ScanComPortDialog(const DeviceDialogEnvironment& environment, unsigned preferredPort,
                                     serial::ScanVariant variant, QWidget* parent)
    : QDialog(parent),
      environment_(environment),
      preferredPort_(preferredPort),
      variant_(variant),
      list_(new QListWidget(this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      startTimer_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Scan COM Port"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &ScanComPortDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &ScanComPortDialog::reject);
  // The dialog shows first, then the scan starts on its own thread.
  startTimer_->setSingleShot(true);
  startTimer_->setInterval(static_cast<int>(environment_.scanTiming.startDelay.count()));
  connect(startTimer_, &QTimer::timeout, this, &ScanComPortDialog::RunScan);
  startTimer_->start();
  resize(320, 360);
}

void ScanComPortDialog::RunScan() {
  // A button pressed before the scan began must not be followed by one.
  if (cancelRequested_) return;
  scanning_ = true;
  found_ = serial::ScanComPorts(environment_.opener, preferredPort_, variant_, *this,
                                environment_.scanTiming.probeTimeout);
  scanning_ = false;
  done_ = true;
  if (found_) {
    // The found port's line is rebuilt with ScanLine and matched by its whole text; if it was
    // listed more than once, the last is selected.
    const QList<QListWidgetItem*> lines =
        list_->findItems(QString::fromStdString(serial::ScanLine(*found_, true)), Qt::MatchExactly);
    if (!lines.isEmpty()) list_->setCurrentItem(lines.back());
  }
  emit scanFinished();
}

void ScanComPortDialog::AddLine(const std::string& line) {
  list_->addItem(QString::fromStdString(line));
  list_->scrollToBottom();
}

void ScanComPortDialog::ShowMessage(const std::string& text) {
  environment_.notices.ShowMessage(QString::fromStdString(text), windowTitle());
}

void ScanComPortDialog::DispatchPending() {
  if (!stopPumping_) PumpUiEvents();
}

bool ScanComPortDialog::Pump() {
  // Once Cancel has set both flags this returns false without handling any further events.
  if (stopPumping_) return !cancelRequested_;
  return PumpUiEvents();
}

void ScanComPortDialog::accept() {
  cancelRequested_ = true;
  startTimer_->stop();
  // found_ is assigned only when ScanComPorts returns, so OK during a scan does not see that
  // scan's result.
  result_ = serial::ScanResultPort(found_);
  QDialog::accept();
}

void ScanComPortDialog::reject() {
  // Both flags are set before the dialog closes, so a scan still on the stack meets them at its
  // next Pump.
  cancelRequested_ = true;
  stopPumping_ = true;
  startTimer_->stop();
  QDialog::reject();
}

std::optional<unsigned> RunScanComPortDialog(const DeviceDialogEnvironment& environment, unsigned preferredPort,
                                             serial::ScanVariant variant, QWidget* parent) {
  ScanComPortDialog dialog(environment, preferredPort, variant, parent);
  // Cancel gives nullopt, which keeps it apart from an accepted dialog whatever port that one
  // holds.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.resultPort();
}

}  // namespace norvane::app
