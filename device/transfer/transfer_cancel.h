#pragma once
// The operator's Cancel of a firmware upload or EPO download: the Cancel
// button of a dialog, or Ctrl-C in norvane-cli, asks; the running operation
// looks at its own safe points and winds down there (a YMODEM batch is ended
// with CAN so the loader is not left waiting for blocks).
//
// Thread contract: Request from any thread, and from a signal handler (the
// flag is a lock-free atomic); requested() from the thread that runs the transfer.
#include <atomic>

namespace norvane::transfer {

class TransferCancel {
 public:
  void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
  void Reset() noexcept { requested_.store(false, std::memory_order_relaxed); }
  bool requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free, "Request must be safe in a signal handler");
  std::atomic<bool> requested_{false};
};

}  // namespace norvane::transfer
