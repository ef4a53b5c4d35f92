/*
 * Runs a tracker setup attempt from a dialog that is also the user interface the attempt talks to.
 * RunSetup blocks in setup_.Run, which is given this object as its DeviceSetupUi and reaches the
 * user through the private overrides for messages, progress, PIN entry and the editing sheets.
 * Because Pump handles window events on the same thread, other slots can run before Run returns;
 * running_ and the disabled controls keep them from starting a second attempt or closing the
 * dialog.
 */
#include "app/device/tracker_usb_setup_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/device/kv220_setup_sheet.h"
#include "app/device/kv310_setup_sheet.h"
#include "app/device/port_combo.h"
#include "app/device/scan_com_port_dialog.h"
#include "app/device/sim_pin_dialog.h"
#include "app/device/ui_pump.h"
#include "app/user_notices.h"

namespace norvane::app {

// setup_ receives *this while the dialog is still being built. Members are initialised in
// declaration order, so the widgets declared before setup_ exist by then, while running_,
// waitCursor_ and closeRequested_ do not yet. Keep this in mind when reordering members.
TrackerUsbSetupDialog::TrackerUsbSetupDialog(device::TrackerModel model, const DeviceDialogEnvironment& environment,
                                             device::TrackerDirectory& directory, CountryList countries,
                                             QWidget* parent, device::DevicePacing pacing)
    : QDialog(parent),
      model_(model),
      environment_(environment),
      countries_(std::move(countries)),
      port_(new QComboBox(this)),
      scan_(new QPushButton(QStringLiteral("Scan COM Port"), this)),
      setupButton_(new QPushButton(QStringLiteral("Setup"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      progress_(new QProgressBar(this)),
      setup_(environment.opener, *this, directory, pacing) {
  setWindowTitle(model == device::TrackerModel::kKv310 ? QStringLiteral("KV-310 setup")
                                                       : QStringLiteral("KV-220 setup"));
  FillPortCombo(port_, kSetupFirstComboPort, kSetupLastComboPort, environment_.settings.kvPort);
  // A range of 0 to 1 at value 0 draws an empty bar; 0 to 0 would make Qt show its moving busy
  // indicator.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setTextVisible(false);

  auto* portRow = new QHBoxLayout;
  portRow->addWidget(new QLabel(QStringLiteral("COM Port :"), this));
  portRow->addWidget(port_, 1);
  portRow->addWidget(scan_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(setupButton_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(portRow);
  layout->addWidget(progress_);
  layout->addLayout(buttons);
  setupButton_->setDefault(true);

  connect(scan_, &QPushButton::clicked, this, &TrackerUsbSetupDialog::Scan);
  connect(setupButton_, &QPushButton::clicked, this, &TrackerUsbSetupDialog::RunSetup);
  connect(cancel_, &QPushButton::clicked, this, &TrackerUsbSetupDialog::reject);
  resize(360, 140);
}

TrackerUsbSetupDialog::~TrackerUsbSetupDialog() = default;

void TrackerUsbSetupDialog::RunSetup() {
  // Events handled during Run could lead back here, and the method is public, so disabling the
  // button alone would not be enough.
  if (running_) return;
  SetControlsEnabled(false);
  running_ = true;
  // Cleared for each attempt, so a CloseSetup call from an earlier one cannot close the dialog
  // after this one.
  closeRequested_ = false;
  lastResult_ = setup_.Run(model_, PortOfCombo(port_));
  running_ = false;
  // Takes the wait cursor back even if Run ended while still busy; it does nothing when the cursor
  // is not shown.
  SetBusy(false);
  // Only a KV-310 attempt updates the port setting, and a port of 0 leaves the setting as it was.
  if (model_ == device::TrackerModel::kKv310 && setup_.lastKv310Port() != 0) {
    environment_.settings.kvPort = setup_.lastKv310Port();
  }
  // A CloseSetup call during the attempt closes the dialog as well, whatever the result. Otherwise
  // the controls are enabled again for another try.
  if (lastResult_ == device::SetupResult::kSetupOk || closeRequested_) {
    QDialog::accept();
    return;
  }
  SetControlsEnabled(true);
}

void TrackerUsbSetupDialog::reject() {
  // Escape and the window's close button also end up here in QDialog, so this one check keeps the
  // dialog, and setup_ with it, alive until Run has returned.
  if (running_) return;
  QDialog::reject();
}

void TrackerUsbSetupDialog::Scan() {
  // The scan tries the port now in the combo first. Cancel returns nothing and leaves the combo
  // alone. The result is set as text because it need not be a list item: the scan covers ports 1
  // to 20 but the list starts at 3, so a module found on port 2 shows as "2".
  if (const auto port = RunScanComPortDialog(environment_, PortOfCombo(port_), serial::ScanVariant::kCmgfOnly, this)) {
    port_->setEditText(QString::number(*port));
  }
}

void TrackerUsbSetupDialog::SetControlsEnabled(bool enabled) {
  port_->setEnabled(enabled);
  scan_->setEnabled(enabled);
  setupButton_->setEnabled(enabled);
  cancel_->setEnabled(enabled);
}

void TrackerUsbSetupDialog::ShowMessage(const std::string& text) {
  environment_.notices.ShowMessage(QString::fromStdString(text), windowTitle());
}

void TrackerUsbSetupDialog::SetProgressRange(int low, int high) { progress_->setRange(low, high); }
void TrackerUsbSetupDialog::SetProgress(int position) { progress_->setValue(position); }
void TrackerUsbSetupDialog::StepProgress() {
  // QProgressBar ignores a value outside its range, so the step is capped: with a maximum of 10, 9
  // becomes 10 and further steps stay at 10.
  progress_->setValue(std::min(progress_->value() + 1, progress_->maximum()));
}

void TrackerUsbSetupDialog::SetBusy(bool busy) { waitCursor_.Show(busy); }

std::optional<std::string> TrackerUsbSetupDialog::AskSimPin() { return AskSimPinCode(this); }

// Returns true only after OK, when the sheet's result replaces config; on Cancel that assignment
// is skipped. EditKv310 follows the same rule.
bool TrackerUsbSetupDialog::EditKv220(device::Kv220Configuration& config) {
  Kv220SetupSheet sheet(config, countries_, environment_.notices, this);
  if (sheet.exec() != QDialog::Accepted) return false;
  config = sheet.Result();
  return true;
}

bool TrackerUsbSetupDialog::EditKv310(device::Kv310Configuration& config) {
  Kv310SetupSheet sheet(config, countries_, environment_.notices, this);
  if (sheet.exec() != QDialog::Accepted) return false;
  config = sheet.Result();
  return true;
}

bool TrackerUsbSetupDialog::Pump() { return PumpUiEvents(); }

}  // namespace norvane::app
