#pragma once
// "KV-310 EPO Upload Tool": step 1 asks for the tracker's DIP switch, step 2
// picks the COM port, step 3 the EPO source (the update server, or a file the
// user picks); "Start Upload" obtains the file and checks it, reporting in
// the status text, the progress (bytes, rate, time left) and message boxes.
// The download runs on a worker thread so the window keeps painting; the
// controls stay disabled (and the dialog cannot be closed) until it ends,
// except Cancel, which stops the download.
//
// Thread contract: window thread only; the worker is joined before the
// dialog goes.
#include <cstdint>
#include <filesystem>
#include <thread>

#include <QDialog>

#include "app/device/device_dialog_environment.h"
#include "app/device/queued_transfer_notices.h"
#include "app/device/transfer_progress_view.h"
#include "device/transfer/epo_upload_model.h"
#include "device/transfer/transfer_cancel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace norvane::app {

class EpoUploadDialog : public QDialog {
  Q_OBJECT
 public:
  EpoUploadDialog(const DeviceDialogEnvironment& environment, QWidget* parent = nullptr,
                  std::filesystem::path downloadFolder = transfer::EpoDownloadFolder());
  ~EpoUploadDialog() override;

  const transfer::EpoUploadModel& model() const { return model_; }
  bool running() const { return running_; }
  // The unit count of the last Start Upload (0: no file passed the check).
  uint32_t lastUnits() const { return lastUnits_; }

  QComboBox* portCombo() { return port_; }
  QPushButton* scanButton() { return scan_; }
  QRadioButton* fromServer() { return fromServer_; }
  QRadioButton* fromFile() { return fromFile_; }
  QLineEdit* pathEdit() { return path_; }
  QPushButton* browseButton() { return browse_; }
  QPushButton* startButton() { return start_; }
  QPushButton* cancelButton() { return cancel_; }
  QLabel* statusLabel() { return status_; }
  TransferProgressView* progressView() { return progress_; }

  void StartUpload();
  void reject() override;

 signals:
  void uploadFinished(uint32_t units);

 private:
  void ShowSource();
  void Browse();
  void Scan();
  void Finish(uint32_t units);
  void SetControlsEnabled(bool enabled);

  DeviceDialogEnvironment environment_;
  QComboBox* port_;
  QPushButton* scan_;
  QRadioButton* fromServer_;
  QRadioButton* fromFile_;
  QLineEdit* path_;
  QPushButton* browse_;
  QPushButton* start_;
  QPushButton* cancel_;
  QLabel* status_;
  TransferProgressView* progress_;
  QueuedTransferNotices notices_;
  transfer::EpoUploadModel model_;
  transfer::TransferCancel cancelRequest_;
  std::thread worker_;
  bool running_ = false;
  uint32_t lastUnits_ = 0;
};

}  // namespace norvane::app
