#pragma once
// "Update KV-310 firmware": the user picks a firmware file and the COM port;
// Update first saves the tracker's configuration in the backups folder
// (ticked by default: an update can lose it; when it cannot be read the
// operator decides whether to go on), then asks the tracker's loader for a download, sends the file by YMODEM
// and restarts the tracker. The update runs on a worker thread so the window
// keeps painting the progress (bytes, rate, time left); its notices come back
// queued. The controls stay disabled (and the dialog cannot be closed) until
// it ends, except Cancel, which stops the transfer at its next safe point;
// success closes the dialog, failure leaves it open for another try.
//
// Thread contract: window thread only; the worker is joined before the
// dialog goes.
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include <QDialog>

#include "app/device/device_dialog_environment.h"
#include "app/device/queued_transfer_notices.h"
#include "app/device/transfer_progress_view.h"
#include "device/device_pacing.h"
#include "device/kv310_config_backup.h"
#include "device/tracker_directory.h"
#include "device/transfer/firmware_update.h"
#include "device/transfer/transfer_cancel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace norvane::app {

inline constexpr unsigned kFirmwareFirstComboPort = 1;
inline constexpr unsigned kFirmwareLastComboPort = 20;

// Every wait of the dialog's work, and where backups go; tests shrink and move them.
struct FirmwareDialogOptions {
  transfer::FirmwareTimings timings;
  device::DevicePacing pacing;  // of the configuration read
  std::filesystem::path backupsFolder = device::DefaultConfigBackupsFolder();
};

class FirmwareUpdateDialog : public QDialog {
  Q_OBJECT
 public:
  // `directory` names the tracker in its configuration backup.
  FirmwareUpdateDialog(const DeviceDialogEnvironment& environment, device::TrackerDirectory& directory,
                       QWidget* parent = nullptr, FirmwareDialogOptions options = {});
  ~FirmwareUpdateDialog() override;

  void SetFirmwareFile(const QString& path);
  bool running() const { return running_; }

  QLineEdit* fileEdit() { return file_; }
  QPushButton* selectButton() { return select_; }
  QComboBox* portCombo() { return port_; }
  QPushButton* scanButton() { return scan_; }
  QCheckBox* backupCheck() { return backup_; }
  QPushButton* updateButton() { return update_; }
  QPushButton* exitButton() { return exit_; }
  QPushButton* cancelButton() { return cancel_; }
  QProgressBar* progressBar() { return progress_->bar(); }
  TransferProgressView* progressView() { return progress_; }
  QLabel* statusLabel() { return status_; }

  void StartUpdate();
  // Exit (or Escape, or the close box) is refused while the update runs.
  void reject() override;

 signals:
  void updateFinished(bool ok);

 private:
  void SelectFile();
  void Scan();
  void Finish(bool ok);
  void SetControlsEnabled(bool enabled);
  // Reads and saves the tracker's configuration; false when the operator
  // chose not to go on without it.
  bool SaveConfigurationFirst(unsigned port);
  bool GoOnWithoutBackup(const QString& why);

  DeviceDialogEnvironment environment_;
  device::TrackerDirectory& directory_;
  FirmwareDialogOptions options_;
  QLineEdit* file_;
  QPushButton* select_;
  QComboBox* port_;
  QPushButton* scan_;
  QCheckBox* backup_;
  QPushButton* update_;
  QPushButton* exit_;
  QPushButton* cancel_;
  TransferProgressView* progress_;
  QLabel* status_;
  QueuedTransferNotices notices_;
  // Asks the operator on the window thread whether to send to a tracker that
  // did not answer the model check; called on the worker, which waits.
  bool AskSendToSilentTracker(unsigned port);

  std::thread worker_;
  bool running_ = false;
  std::atomic<bool> closing_{false};  // a worker waiting for an answer gives up
  transfer::TransferCancel cancelRequest_;
};

}  // namespace norvane::app
