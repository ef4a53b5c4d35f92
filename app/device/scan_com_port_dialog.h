#pragma once
// "Scan COM Port": tries the preferred port, then ports 1 to 20, logging each
// attempt as a list line, and stops at the first port whose GSM module
// answers. The scan starts a moment after the dialog shows and runs on the
// window thread, pumping events between and during probes so that Cancel
// (or Escape) stops it before the next port.
//
// Thread contract: window thread only.
#include <optional>

#include <QDialog>

#include "app/device/device_dialog_environment.h"

class QListWidget;
class QPushButton;
class QTimer;

namespace norvane::app {

class ScanComPortDialog : public QDialog, private serial::ScanListener {
  Q_OBJECT
 public:
  ScanComPortDialog(const DeviceDialogEnvironment& environment, unsigned preferredPort, serial::ScanVariant variant,
                    QWidget* parent = nullptr);

  // After OK: the port that answered, or 3 when none did.
  unsigned resultPort() const { return result_; }
  std::optional<unsigned> foundPort() const { return found_; }
  bool scanning() const { return scanning_; }
  bool scanDone() const { return done_; }

  QListWidget* list() { return list_; }
  QPushButton* okButton() { return ok_; }
  QPushButton* cancelButton() { return cancel_; }

  // OK ends the scan and hands back the found port (or 3).
  void accept() override;
  // Cancel (or Escape) ends the scan; nothing is handed back.
  void reject() override;

 signals:
  void scanFinished();

 private:
  void RunScan();
  // serial::ScanListener
  void AddLine(const std::string& line) override;
  void ShowMessage(const std::string& text) override;
  void DispatchPending() override;
  bool CancelRequested() override { return cancelRequested_; }
  bool Pump() override;

  DeviceDialogEnvironment environment_;
  unsigned preferredPort_;
  serial::ScanVariant variant_;
  QListWidget* list_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QTimer* startTimer_;
  bool cancelRequested_ = false;
  bool stopPumping_ = false;
  bool scanning_ = false;
  bool done_ = false;
  std::optional<unsigned> found_;
  unsigned result_ = serial::kScanFallbackPort;
};

// Runs the scan dialog; the port to use after OK, nothing after Cancel.
std::optional<unsigned> RunScanComPortDialog(const DeviceDialogEnvironment& environment, unsigned preferredPort,
                                             serial::ScanVariant variant, QWidget* parent);

}  // namespace norvane::app
