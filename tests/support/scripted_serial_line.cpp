/*
 * Implements a serial line whose far end is a shared, mutex-guarded device in memory. A line holds
 * nothing but a pointer to the device, so bytes, events and settings outlive it and show up on the
 * next line opened. Write() matches text against the rules and queues a reply, Read() drains that
 * queue, and Wait() sleeps until input, an event or a wake-up comes. Whatever can make Wait()
 * ready must change the state under the mutex and notify.
 */
#include "tests/support/scripted_serial_line.h"

#include <chrono>

namespace norvane::test {

using serial::LineError;
using serial::LineSettings;

class ScriptedLine final : public serial::SerialLine {
 public:
  explicit ScriptedLine(std::shared_ptr<ScriptedDevice> device) : device_(std::move(device)) {}

  LineError Configure(const LineSettings& settings, std::string& failedCall) override {
    std::lock_guard lock(device_->mutex_);
    // A refusal leaves settings_ alone, so settings() still gives the last accepted ones.
    if (device_->settingsError_ != LineError::kNone) {
      failedCall = "tcsetattr()";
      return device_->settingsError_;
    }
    device_->settings_ = settings;
    return LineError::kNone;
  }

  long Read(std::span<uint8_t> buffer) override {
    std::lock_guard lock(device_->mutex_);
    // Never blocks: an empty queue gives 0, and bytes that do not fit stay queued.
    size_t n = 0;
    while (n < buffer.size() && !device_->input_.empty()) {
      buffer[n++] = device_->input_.front();
      device_->input_.pop_front();
    }
    return static_cast<long>(n);
  }

  long Write(std::span<const uint8_t> bytes) override {
    std::lock_guard lock(device_->mutex_);
    const std::string text(bytes.begin(), bytes.end());
    device_->written_ += text;
    // Text gathers over several writes, so a split trigger still matches: "AT" and then "\r" meets
    // the trigger "AT\r".
    device_->unanswered_ += text;
    // Rules are tried in the order they were added. The first hit clears all gathered text, even
    // what follows the trigger, so one write yields at most one reply.
    for (const auto& rule : device_->rules_) {
      if (device_->unanswered_.find(rule.trigger) != std::string::npos) {
        device_->input_.insert(device_->input_.end(), rule.reply.begin(), rule.reply.end());
        device_->unanswered_.clear();
        device_->changed_.notify_all();
        break;
      }
    }
    return static_cast<long>(bytes.size());
  }

  size_t BytesWaiting() override {
    std::lock_guard lock(device_->mutex_);
    return device_->input_.size();
  }

  void Purge() override {
    std::lock_guard lock(device_->mutex_);
    device_->input_.clear();
    ++device_->purges_;
  }

  void FlushAndPurge(int /*timeoutMs*/) override { Purge(); }  // what is written has left at once

  uint32_t Wait(uint32_t mask, int timeoutMs, bool forWrite) override {
    std::unique_lock lock(device_->mutex_);
    const bool receiving = (mask & serial::kEventRxChar) != 0;
    const auto ready = [&] {
      return forWrite || device_->woken_ || (receiving && !device_->input_.empty()) || (device_->events_ & mask) != 0;
    };
    if (timeoutMs < 0) {
      device_->changed_.wait(lock, ready);
    } else if (!device_->changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
      return 0;
    }
    // One Wait() uses up the wake-up and returns 0; events raised meanwhile stay stored for the
    // next call. A Wake() that comes before the wait is kept by the flag.
    if (device_->woken_) {
      device_->woken_ = false;
      return 0;
    }
    uint32_t events = device_->events_ & mask;
    // Only events in the mask are taken: stored 0b110 with mask 0b010 leaves 0b100. Waiting input
    // is judged by the queue instead, so it is reported again until it is read.
    device_->events_ &= ~mask;
    if (receiving && !device_->input_.empty()) events |= serial::kEventRxChar;
    if (forWrite) events |= serial::kEventTxReady;
    return events;
  }

  void Wake() override {
    std::lock_guard lock(device_->mutex_);
    device_->woken_ = true;
    device_->changed_.notify_all();
  }

 private:
  std::shared_ptr<ScriptedDevice> device_;
};

void ScriptedDevice::On(std::string trigger, std::string reply) {
  std::lock_guard lock(mutex_);
  rules_.push_back({std::move(trigger), std::move(reply)});
}

void ScriptedDevice::Feed(const std::string& bytes) {
  std::lock_guard lock(mutex_);
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  changed_.notify_all();
}

void ScriptedDevice::Raise(uint32_t events) {
  std::lock_guard lock(mutex_);
  events_ |= events;
  changed_.notify_all();
}

void ScriptedDevice::RefuseSettings(LineError error) {
  std::lock_guard lock(mutex_);
  settingsError_ = error;
}

void ScriptedDevice::RefuseOpen(LineError error) {
  std::lock_guard lock(mutex_);
  openError_ = error;
}

std::string ScriptedDevice::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

LineSettings ScriptedDevice::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

int ScriptedDevice::opens() const {
  std::lock_guard lock(mutex_);
  return opens_;
}

int ScriptedDevice::purges() const {
  std::lock_guard lock(mutex_);
  return purges_;
}

size_t ScriptedDevice::pendingInput() const {
  std::lock_guard lock(mutex_);
  return input_.size();
}

serial::LineOpener ScriptedDevice::Opener() {
  // The closure and its lines share ownership of the device, so it lives as long as they do. A
  // refused open is not counted in opens_.
  return [self = shared_from_this()](unsigned) {
    serial::OpenedLine opened;
    std::lock_guard lock(self->mutex_);
    if (self->openError_ != LineError::kNone) {
      opened.error = self->openError_;
      return opened;
    }
    ++self->opens_;
    opened.line = std::make_unique<ScriptedLine>(self);
    return opened;
  };
}

}  // namespace norvane::test
