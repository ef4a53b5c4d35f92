#include "cli/cancel_on_interrupt.h"

#include <unistd.h>

#include <atomic>

namespace norvane::cli {
namespace {

std::atomic<transfer::TransferCancel*> interruptTarget{nullptr};
static_assert(std::atomic<transfer::TransferCancel*>::is_always_lock_free);

constexpr char kCancellingLine[] = "\nCancelling... (Ctrl-C again to quit at once)\n";

void OnInterrupt(int) {
  if (transfer::TransferCancel* cancel = interruptTarget.load()) cancel->Request();
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, kCancellingLine, sizeof kCancellingLine - 1);
}

}  // namespace

CancelOnInterrupt::CancelOnInterrupt(transfer::TransferCancel& cancel) {
  interruptTarget.store(&cancel);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // The handler gives way to the default after one use: a transfer stuck past
  // its safe points can still be ended.
  action.sa_flags = SA_RESETHAND;
  ::sigaction(SIGINT, &action, &previous_);
}

CancelOnInterrupt::~CancelOnInterrupt() {
  ::sigaction(SIGINT, &previous_, nullptr);
  interruptTarget.store(nullptr);
}

}  // namespace norvane::cli
