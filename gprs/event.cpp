/*
 * Keeps a flag under a lock and wakes two kinds of waiting threads. Wait sleeps on the event's own
 * condition variable; WaitAny registers one Waiter from its stack with each event and sleeps on
 * that. Set signals both, and WaitAny then rereads the flags, so a signal is only a prompt to look
 * again.
 */
#include "gprs/event.h"

#include <algorithm>
#include <chrono>

#include "gprs/gprs_exception.h"

namespace norvane::gprs {

void CEvent::Set() {
  std::lock_guard<std::mutex> hold(lock_);
  set_ = true;
  changed_.notify_all();
  // Holding lock_ through the loop keeps RemoveWaiter from finishing, so no Waiter leaves its
  // stack while it is signalled here.
  for (Waiter* waiter : waiters_) {
    std::lock_guard<std::mutex> holdWaiter(waiter->lock);
    waiter->signalled = true;
    waiter->wake.notify_all();
  }
}

void CEvent::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  set_ = false;
}

bool CEvent::IsSet() const {
  std::lock_guard<std::mutex> hold(lock_);
  return set_;
}

bool CEvent::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(lock_);
  if (timeoutMs == kInfinite) {
    changed_.wait(hold, [this] { return set_; });
    return true;
  }
  return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return set_; });
}

void CEvent::Wait() {
  if (!Wait(kInfinite)) throw CException("CEvent::Wait()", "Unexpected timeout on infinite wait");
}

void CEvent::AddWaiter(Waiter* waiter) {
  std::lock_guard<std::mutex> hold(lock_);
  waiters_.push_back(waiter);
}

void CEvent::RemoveWaiter(Waiter* waiter) {
  std::lock_guard<std::mutex> hold(lock_);
  waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
}

std::optional<size_t> CEvent::WaitAny(std::initializer_list<CEvent*> events, uint32_t timeoutMs) {
  Waiter waiter;
  // Registering before the first check means a Set between check and sleep leaves signalled true
  // and is not missed.
  for (CEvent* event : events) event->AddWaiter(&waiter);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::optional<size_t> result;
  for (;;) {
    size_t index = 0;
    for (CEvent* event : events) {
      if (event->IsSet()) {
        result = index;
        break;
      }
      ++index;
    }
    if (result) break;
    std::unique_lock<std::mutex> hold(waiter.lock);
    if (!waiter.signalled) {
      if (timeoutMs == kInfinite) {
        waiter.wake.wait(hold, [&] { return waiter.signalled; });
      } else if (!waiter.wake.wait_until(hold, deadline, [&] { return waiter.signalled; })) {
        break;
      }
    }
    // Cleared before the rescan: a later Set signals again, and an event already reset just leads
    // to another wait.
    waiter.signalled = false;
  }
  for (CEvent* event : events) event->RemoveWaiter(&waiter);
  return result;
}

}  // namespace norvane::gprs
