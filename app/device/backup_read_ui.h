#pragma once
// The tracker dialogue of a configuration backup as the firmware dialog runs
// it: its messages as message boxes, the SIM PIN prompt, the wait cursor and
// the pumping that keeps the window painting. There is no editing sheet: the
// backup never shows one.
//
// Thread contract: window thread only, like the dialogue it serves.
#include <QString>

#include "app/device/wait_cursor.h"
#include "device/device_setup_ui.h"

class QWidget;

namespace norvane::app {

class UserNotices;

class BackupReadUi : public device::DeviceSetupUi {
 public:
  BackupReadUi(QWidget* parent, UserNotices& notices, QString title);

  void ShowMessage(const std::string& text) override;
  void SetBusy(bool busy) override;
  std::optional<std::string> AskSimPin() override;
  bool EditKv220(device::Kv220Configuration&) override { return false; }
  bool EditKv310(device::Kv310Configuration&) override { return false; }
  bool Pump() override;

 private:
  QWidget* parent_;
  UserNotices& notices_;
  QString title_;
  WaitCursor waitCursor_;
};

}  // namespace norvane::app
