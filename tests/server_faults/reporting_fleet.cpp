/*
 * Runs one thread per tracker, each looping over dial, send, wait for the answer and record. The
 * threads share the stop flag, the acknowledged counter and, under a mutex, the list of
 * transmissions. Waiting callers poll the counter, while the list is handed out only after every
 * thread has been joined, so it is complete by then.
 */
#include "tests/server_faults/reporting_fleet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "tests/support/loopback_port.h"

namespace norvane::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedialPause = std::chrono::milliseconds(50);
// Bounds each wait for input, so a thread waiting for an answer soon notices a stop or its
// deadline.
constexpr int kPollSliceMs = 50;

int Dial(uint16_t port) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return -1;
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a connection closed by
// the server into a false return instead of a SIGPIPE that would end the test process.
bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ReportingFleet::ReportingFleet(uint16_t port, std::vector<FleetTracker> trackers, std::chrono::milliseconds answerTime)
    : port_(port), trackers_(std::move(trackers)), answerTime_(answerTime) {
  for (size_t i = 0; i < trackers_.size(); ++i) threads_.emplace_back([this, i] { Drive(i); });
}

ReportingFleet::~ReportingFleet() { Stop(); }

bool ReportingFleet::WaitForMoreAcknowledged(size_t count, std::chrono::milliseconds timeout) const {
  // Counts from the moment of the call: with 25 acknowledged and a count of 20, it waits for 45.
  const size_t target = acknowledged_.load() + count;
  const auto deadline = Clock::now() + timeout;
  while (acknowledged_.load() < target) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// May be called again, as the destructor does: joined threads are skipped and the same list is
// returned.
std::vector<Transmission> ReportingFleet::Stop() {
  stopping_ = true;
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  std::lock_guard<std::mutex> hold(lock_);
  return transmissions_;
}

void ReportingFleet::Record(const Transmission& transmission) {
  std::lock_guard<std::mutex> hold(lock_);
  transmissions_.push_back(transmission);
}

void ReportingFleet::Drive(size_t index) {
  const FleetTracker& tracker = trackers_[index];
  const std::string answer = tracker.kv310 ? "$OK!\n" : "$OK!";
  int fd = -1;
  // Index, report and attempt make the status unique: tracker 3 resending its third report for the
  // first time sends "3.2.1".
  long report = 0;
  long attempt = 0;
  while (!stopping_) {
    if (fd < 0) fd = Dial(port_);
    if (fd < 0) {
      std::this_thread::sleep_for(kRedialPause);  // the server is down: dial again shortly
      continue;
    }
    Transmission sent{tracker.imei,
                      std::to_string(index) + "." + std::to_string(report) + "." + std::to_string(attempt), false};
    // A kind-1 report; the last field is the message status plus the character the decoder drops.
    const std::string text = "$" + tracker.imei + ",1,3,010126,120000,E12132.4000,N2502.4000,35.0,10.0,90,8," +
                             sent.status + "!";
    // Recorded even when the send fails: part of it may have reached the server.
    const bool delivered = SendAll(fd, text);
    std::string received;
    const auto deadline = Clock::now() + answerTime_;
    while (delivered && received.size() < answer.size() && !stopping_ && Clock::now() < deadline) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, kPollSliceMs) <= 0) continue;
      char bytes[64];
      // Reads no further than the expected length, so a surplus byte stays in the socket and
      // spoils the comparison for the next report.
      const ssize_t n = ::recv(fd, bytes, answer.size() - received.size(), 0);
      if (n <= 0) break;  // closed or reset: this transmission went unanswered
      received.append(bytes, static_cast<size_t>(n));
    }
    sent.acknowledged = received == answer;
    Record(sent);
    if (sent.acknowledged) {
      ++acknowledged_;
      ++report;
      attempt = 0;
    } else {
      // Unanswered: drop the line and send the same report again on a new one.
      ::close(fd);
      fd = -1;
      ++attempt;
    }
  }
  if (fd >= 0) ::close(fd);
}

}  // namespace norvane::test
