#pragma once
// Firmware and EPO notices on a terminal: a progress bar redrawn in place
// with bytes, rate and time left; status texts and message boxes as lines.
//
// Thread contract: used by the one thread that runs the operation.
#include <ostream>
#include <string>

#include "device/transfer/transfer_notices.h"

namespace norvane::cli {

class TerminalTransferNotices : public transfer::TransferNotices {
 public:
  explicit TerminalTransferNotices(std::ostream& out) : out_(out) {}

  void Progress(const transfer::TransferProgress& progress, const std::string& statusText) override;
  void Status(const std::string& text) override;
  void Message(const std::string& text) override;

 private:
  void EndBar();

  std::ostream& out_;
  bool barShown_ = false;
  size_t lastLineSize_ = 0;
};

}  // namespace norvane::cli
