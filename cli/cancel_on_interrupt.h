#pragma once
// Ctrl-C as the Cancel of a firmware upload or EPO download: while a
// CancelOnInterrupt lives, the first SIGINT asks the transfer to stop at its
// next safe point (so a tracker's loader gets its CAN and is not left
// half-written); a second SIGINT ends the program as usual.
//
// Thread contract: one at a time, on the main thread; the handler only
// stores to a lock-free atomic and writes one line to stderr.
#include <csignal>

#include "device/transfer/transfer_cancel.h"

namespace norvane::cli {

// The exit code of a command the operator cancelled, as a shell reports a SIGINT.
inline constexpr int kCancelledExitCode = 130;

class CancelOnInterrupt {
 public:
  explicit CancelOnInterrupt(transfer::TransferCancel& cancel);
  ~CancelOnInterrupt();
  CancelOnInterrupt(const CancelOnInterrupt&) = delete;
  CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace norvane::cli
