#pragma once
// An in-memory serial line with a scripted device behind it, for the paths a
// pseudo-terminal cannot show (parity, 7 data bits, modem-line events) and for
// quick unit tests of dialogues.
//
// The device answers a written text that contains a trigger with the reply of
// the first matching rule; tests can also feed bytes and raise line events
// at any time.
//
// Thread contract: every member may be called from any thread.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "serial/serial_line.h"
#include "serial/serial_port.h"

namespace norvane::test {

class ScriptedDevice : public std::enable_shared_from_this<ScriptedDevice> {
 public:
  static std::shared_ptr<ScriptedDevice> Create() { return std::shared_ptr<ScriptedDevice>(new ScriptedDevice); }

  // Answer `reply` whenever what was written since the last answer contains `trigger`.
  void On(std::string trigger, std::string reply);
  void Feed(const std::string& bytes);
  void Raise(uint32_t events);
  // What Configure answers (kNone: accepts everything).
  void RefuseSettings(serial::LineError error);
  // Opens refused with `error` (kNone: opens work).
  void RefuseOpen(serial::LineError error);

  std::string written() const;
  serial::LineSettings settings() const;
  int opens() const;
  int purges() const;
  size_t pendingInput() const;

  // Opens a fresh line onto this device for any port number.
  serial::LineOpener Opener();

 private:
  ScriptedDevice() = default;
  friend class ScriptedLine;

  struct Rule {
    std::string trigger;
    std::string reply;
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Rule> rules_;
  std::deque<uint8_t> input_;
  std::string written_;
  std::string unanswered_;
  uint32_t events_ = 0;
  bool woken_ = false;
  serial::LineSettings settings_;
  serial::LineError settingsError_ = serial::LineError::kNone;
  serial::LineError openError_ = serial::LineError::kNone;
  int opens_ = 0;
  int purges_ = 0;
};

}  // namespace norvane::test
