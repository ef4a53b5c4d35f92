#pragma once
// "KV-310 setup" / "KV-220 setup": picks the COM port (typed, or found by
// "Scan COM Port"), and on Setup runs the USB dialogue with the tracker:
// reading, the editing sheet, writing and the registry entry. The dialogue
// runs on the window thread and pumps events while it waits, so the window
// stays responsive; the four controls stay disabled until the attempt ends.
// The dialog closes after "Setup OK"; any other end leaves it open for
// another try.
//
// Thread contract: window thread only.
#include <QDialog>

#include "app/device/device_dialog_environment.h"
#include "app/device/sheet_fields.h"
#include "app/device/wait_cursor.h"
#include "device/device_setup_ui.h"
#include "device/tracker_directory.h"
#include "device/usb_setup.h"

class QComboBox;
class QProgressBar;
class QPushButton;

namespace norvane::app {

// The COM port combo of the setup dialog starts at 3: ports 1 and 2 are the
// PC's own on the machines the trackers were sold with.
inline constexpr unsigned kSetupFirstComboPort = 3;
inline constexpr unsigned kSetupLastComboPort = 20;

class TrackerUsbSetupDialog : public QDialog, private device::DeviceSetupUi {
  Q_OBJECT
 public:
  TrackerUsbSetupDialog(device::TrackerModel model, const DeviceDialogEnvironment& environment,
                        device::TrackerDirectory& directory, CountryList countries, QWidget* parent = nullptr,
                        device::DevicePacing pacing = {});
  ~TrackerUsbSetupDialog() override;

  device::UsbSetup& setup() { return setup_; }
  // What the last press of Setup ended with.
  device::SetupResult lastResult() const { return lastResult_; }
  bool running() const { return running_; }

  QComboBox* portCombo() { return port_; }
  QPushButton* scanButton() { return scan_; }
  QPushButton* setupButton() { return setupButton_; }
  QPushButton* cancelButton() { return cancel_; }
  QProgressBar* progressBar() { return progress_; }

  // One press of Setup.
  void RunSetup();
  // Cancel is refused while an attempt runs: the dialogue owns the port.
  void reject() override;

 private:
  void Scan();
  void SetControlsEnabled(bool enabled);
  // device::DeviceSetupUi
  void ShowMessage(const std::string& text) override;
  void SetProgressRange(int low, int high) override;
  void SetProgress(int position) override;
  void StepProgress() override;
  void SetBusy(bool busy) override;
  std::optional<std::string> AskSimPin() override;
  bool EditKv220(device::Kv220Configuration& config) override;
  bool EditKv310(device::Kv310Configuration& config) override;
  bool Pump() override;
  void CloseSetup() override { closeRequested_ = true; }

  device::TrackerModel model_;
  DeviceDialogEnvironment environment_;
  CountryList countries_;
  QComboBox* port_;
  QPushButton* scan_;
  QPushButton* setupButton_;
  QPushButton* cancel_;
  QProgressBar* progress_;
  device::UsbSetup setup_;
  device::SetupResult lastResult_ = device::SetupResult::kNotWritten;
  bool running_ = false;
  WaitCursor waitCursor_;
  bool closeRequested_ = false;
};

}  // namespace norvane::app
