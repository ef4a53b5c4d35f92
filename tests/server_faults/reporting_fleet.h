#pragma once
// Trackers on loopback that behave like real ones through server faults: each
// sends one report, waits for its answer, and only then sends the next. A
// report left unanswered (connection refused, reset or closed, or no answer
// within the answer time) is sent again on a new connection, as a tracker
// does after it re-dials GPRS.
//
// Every transmission carries its own message status "<tracker>.<report>.<try>",
// so that the rows tell which transmission they came from: a resend of a
// report that the server had stored without answering may add a second row of
// the same report (a tracker cannot know), but never of the same transmission.
// A transmission counts as acknowledged only when its exact answer ("$OK!",
// or "$OK!\n" for a KV-310) came back on its own connection.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvane::test {

struct FleetTracker {
  std::string imei;
  bool kv310 = false;
};

struct Transmission {
  std::string imei;
  std::string status;  // the message status as stored
  bool acknowledged = false;
};

class ReportingFleet {
 public:
  ReportingFleet(uint16_t port, std::vector<FleetTracker> trackers,
                 std::chrono::milliseconds answerTime = std::chrono::seconds(5));
  ~ReportingFleet();
  ReportingFleet(const ReportingFleet&) = delete;
  ReportingFleet& operator=(const ReportingFleet&) = delete;

  // Acknowledged transmissions so far.
  size_t Acknowledged() const { return acknowledged_.load(); }
  // Waits until at least `count` more transmissions than now were acknowledged.
  bool WaitForMoreAcknowledged(size_t count, std::chrono::milliseconds timeout) const;
  // Ends every tracker at once (a pending answer is given up: that transmission
  // stays unacknowledged) and returns every transmission made.
  std::vector<Transmission> Stop();

 private:
  void Drive(size_t index);
  void Record(const Transmission& transmission);

  uint16_t port_;
  std::vector<FleetTracker> trackers_;
  std::chrono::milliseconds answerTime_;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> acknowledged_{0};
  std::mutex lock_;
  std::vector<Transmission> transmissions_;
  std::vector<std::thread> threads_;
};

}  // namespace norvane::test
