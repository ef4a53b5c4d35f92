#pragma once
// What the USB setup needs of the user interface: message boxes, the progress
// bar, the wait cursor, the SIM PIN prompt and the editing sheets. The desktop
// implements it with dialogs; `norvane-cli device` with the terminal.
//
// Thread contract: every call arrives on the thread that runs the setup (the
// user-interface thread).
#include <optional>
#include <string>

#include "device/device_configuration.h"

namespace norvane::device {

class DeviceSetupUi {
 public:
  virtual ~DeviceSetupUi() = default;

  virtual void ShowMessage(const std::string& text) = 0;
  virtual void SetProgressRange(int /*low*/, int /*high*/) {}
  virtual void SetProgress(int /*position*/) {}
  virtual void StepProgress() {}
  virtual void SetBusy(bool /*busy*/) {}

  // "Enter SIM PIN code": the PIN typed, or nothing on Cancel.
  virtual std::optional<std::string> AskSimPin() = 0;

  // The editing sheets: show `config`, let the user change it, and return
  // true on OK. OK must be refused (the sheet staying open with the message)
  // while CheckKv220Sheet / CheckKv310Sheet report a failure.
  virtual bool EditKv220(Kv220Configuration& config) = 0;
  virtual bool EditKv310(Kv310Configuration& config) = 0;

  // Runs pending user-interface events while the dialogue waits; false once
  // the application is quitting.
  virtual bool Pump() { return true; }
  // The setup succeeded: the tracker setup dialog closes.
  virtual void CloseSetup() {}
};

}  // namespace norvane::device
