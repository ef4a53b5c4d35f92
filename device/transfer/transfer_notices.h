#pragma once
// How firmware upload and EPO download reach whoever shows them: a dialog in
// the desktop program, the terminal in norvane-cli, a recorder in tests.
//
// Thread contract: called on the thread that runs the operation (the dialog's
// thread in the desktop program); implementations show the notice before returning.
#include <string>

#include "device/transfer/transfer_progress.h"

namespace norvane::transfer {

class TransferNotices {
 public:
  virtual ~TransferNotices() = default;

  // How far the transfer has got (a bar, with bytes, rate and time left)
  // together with the status text that goes with it.
  virtual void Progress(const TransferProgress& progress, const std::string& statusText) = 0;

  // A new status text ("Download file........").
  virtual void Status(const std::string& text) = 0;

  // A message box the user must see ("Failed to update firmware.").
  virtual void Message(const std::string& text) = 0;
};

}  // namespace norvane::transfer
