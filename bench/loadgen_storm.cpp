/*
 * Simulates many trackers that return at nearly the same time, each delivering its reports one
 * after the other's answer. Storm runs on one thread: BeginRound gives each tracker new reports
 * and a connect time, ConnectDue opens the connections that are due, and Handle turns socket
 * events into sends, answers or retries. When the last tracker is done, EndRound either finishes
 * or holds the connections until the first one drops, which begins the next round. RunStorm wraps
 * this with the printed totals and the check of stored rows.
 */
#include "bench/loadgen_storm.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/ack_latencies.h"
#include "bench/loadgen_report_text.h"
#include "bench/loadgen_stored_count.h"
#include "bench/loopback_connection.h"

namespace norvane::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEventBatch = 1024;
// A refused or failed connection is tried again after this, plus up to as much again at random.
constexpr std::chrono::milliseconds kRetryDelay{1000};
constexpr std::chrono::seconds kProgressPeriod{5};

// A tracker is disconnected (fd is -1), connecting, or connected. The report fields outlive a
// connection, so after a loss it goes on with the report that was not answered.
struct StormTracker {
  int fd = -1;
  bool connecting = false;
  std::string imei;
  std::string inbox;
  long long answered = 0;     // reports 0 .. answered-1 were answered
  long long buffered = 0;     // reports 0 .. buffered-1 were made; answered .. buffered-1 are owed
  long long highestSent = -1;  // a report sent again after a lost connection is a resend
  bool inFlight = false;
  std::string report;          // report number `answered`, kept for sending again
  long long reportNumber = -1;
  Clock::time_point sentAt;
};

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Owns the sockets and the poller, which is why it can't be copied: two copies would close the
// same descriptors.
class Storm {
 public:
  Storm(const StormOptions& options, uint16_t port)
      : options_(options), port_(port), ack_(options.kv310 ? "$OK!\n" : "$OK!"), trackers_(options.trackers) {
    for (size_t i = 0; i < trackers_.size(); ++i) trackers_[i].imei = LoadTrackerImei(static_cast<long long>(i));
    poller_ = epoll_create1(EPOLL_CLOEXEC);
  }
  ~Storm() {
    for (StormTracker& tracker : trackers_) {
      if (tracker.fd >= 0) close(tracker.fd);
    }
    close(poller_);
  }
  Storm(const Storm&) = delete;
  Storm& operator=(const Storm&) = delete;

  // True when every round was answered before the deadline.
  bool Run() {
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(options_.deadlineSeconds));
    nextProgress_ = start + kProgressPeriod;
    BeginRound(start);
    std::vector<epoll_event> events(kEventBatch);
    while (!finished_) {
      const Clock::time_point now = Clock::now();
      // The deadline covers all the rounds together, including the time spent waiting for the
      // server to drop the connections.
      if (now >= deadline) {
        std::printf("gave up after %.0f s in round %d: %zu of %zu trackers had every report answered\n",
                    Seconds(now - start), round_, delivered_, trackers_.size());
        return false;
      }
      ConnectDue(now);
      ShowProgress(now);
      const int count = epoll_wait(poller_, events.data(), kEventBatch, WaitMs(now));
      for (int e = 0; e < count; ++e) Handle(events[e].data.u64, events[e].events);
    }
    return true;
  }

  long long Acknowledged() const { return acknowledged_; }
  long long Resent() const { return resent_; }
  long long Errors() const { return errors_; }
  std::vector<AnsweredReports> Answered() const {
    std::vector<AnsweredReports> answered;
    for (const StormTracker& tracker : trackers_) answered.push_back({tracker.imei, tracker.answered});
    return answered;
  }

 private:
  using Due = std::pair<Clock::time_point, size_t>;

  // Every tracker has its next reports and comes back within the storm's time.
  void BeginRound(Clock::time_point now) {
    ++round_;
    roundStart_ = now;
    reachedAt_.reset();
    delivered_ = 0;
    // Must be cleared before the loop below. A send there can fail and call ConnectionLost, which
    // would otherwise begin yet another round from inside this one.
    waitingForDrop_ = false;
    failedConnects_ = 0;
    reconnects_ = 0;
    latenciesMs_.clear();
    std::uniform_real_distribution<double> spread(0.0, options_.withinSeconds);
    for (size_t i = 0; i < trackers_.size(); ++i) {
      StormTracker& tracker = trackers_[i];
      // Report numbers run on through the rounds: with 3 reports per round, round 2 raises this
      // from 3 to 6 and the tracker owes numbers 3 to 5.
      tracker.buffered += options_.reportsPerRound;
      // A tracker that still looks connected tries its old connection at once. If that is gone
      // too, the failure leads to ConnectionLost, which schedules a new one.
      if (tracker.fd >= 0 && !tracker.connecting) SendNext(i);
      else if (tracker.fd < 0) Schedule(i, now + ToDuration(spread(random_)));
    }
  }

  static Clock::duration ToDuration(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }

  void Schedule(size_t index, Clock::time_point when) { due_.push({when, index}); }

  void ConnectDue(Clock::time_point now) {
    while (!due_.empty() && due_.top().first <= now) {
      const size_t index = due_.top().second;
      due_.pop();
      StormTracker& tracker = trackers_[index];
      // A tracker that already has a socket keeps it, so a leftover entry can't open a second one.
      if (tracker.fd >= 0) continue;
      tracker.fd = ConnectLoopbackFrom(port_, LoopbackSource(index, options_.sources), true);
      if (tracker.fd < 0) {
        ConnectFailed(index, now);
        continue;
      }
      tracker.connecting = true;
      epoll_event event{};
      // EPOLLOUT reports that the pending connection attempt has finished. Handle then turns it
      // off, because a connected socket is nearly always writable and would end each wait at once.
      event.events = EPOLLIN | EPOLLOUT;
      event.data.u64 = index;
      epoll_ctl(poller_, EPOLL_CTL_ADD, tracker.fd, &event);
    }
  }

  int WaitMs(Clock::time_point now) const {
    // No wait is longer than 200 ms, so that Run keeps checking the deadline and the progress line
    // while the sockets are quiet.
    if (due_.empty()) return 200;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due_.top().first - now).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 200));
  }

  void Handle(size_t index, uint32_t events) {
    StormTracker& tracker = trackers_[index];
    // An earlier event of the same batch may have begun a round in which this tracker's send
    // failed and its socket was closed.
    if (tracker.fd < 0) return;
    const Clock::time_point now = Clock::now();
    if (tracker.connecting) {
      int error = 0;
      socklen_t length = sizeof error;
      // The result of a connection attempt that finished in the background is read from SO_ERROR;
      // being writable alone doesn't mean it succeeded.
      getsockopt(tracker.fd, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error != 0 || (events & (EPOLLERR | EPOLLHUP)) != 0) {
        ConnectFailed(index, now);
        return;
      }
      tracker.connecting = false;
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.u64 = index;
      epoll_ctl(poller_, EPOLL_CTL_MOD, tracker.fd, &event);
      if (!reachedAt_) reachedAt_ = now;
      SendNext(index);
      return;
    }
    char chunk[256];
    const ssize_t n = recv(tracker.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    // Nothing to read yet is not a lost connection.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {
      ConnectionLost(index, now);
      return;
    }
    tracker.inbox.append(chunk, static_cast<size_t>(n));
    while (tracker.inbox.size() >= ack_.size()) {
      if (tracker.inbox.compare(0, ack_.size(), ack_) != 0 || !tracker.inFlight) {
        ++errors_;
        tracker.inbox.clear();
        return;
      }
      // Removed before Answered is called, because that may send the next report, fail, and clear
      // the inbox by closing the connection.
      tracker.inbox.erase(0, ack_.size());
      Answered(index, now);
    }
  }

  void Answered(size_t index, Clock::time_point now) {
    StormTracker& tracker = trackers_[index];
    latenciesMs_.push_back(std::chrono::duration<double, std::milli>(now - tracker.sentAt).count());
    ++acknowledged_;
    // Has to come before SendNext, which does nothing while a report is in flight.
    tracker.inFlight = false;
    ++tracker.answered;
    if (tracker.answered < tracker.buffered) {
      SendNext(index);
      return;
    }
    // A tracker gets here once per round, with its last owed answer, so the count reaches the
    // number of trackers exactly when the round is complete.
    if (++delivered_ == trackers_.size()) EndRound(now);
  }

  void SendNext(size_t index) {
    StormTracker& tracker = trackers_[index];
    if (tracker.inFlight || tracker.answered >= tracker.buffered) return;
    // The text is made once per report number. A resend after a lost connection carries the
    // original time too, so if both copies are stored they count as one report stored twice.
    if (tracker.reportNumber != tracker.answered) {
      tracker.reportNumber = tracker.answered;
      const double latitude = 25.04 + 1e-5 * static_cast<double>(tracker.reportNumber);
      tracker.report = TrackerReport(tracker.imei, 1, latitude, 121.54, 10.0, 90, std::time(nullptr),
                                     SequenceStatus(tracker.reportNumber));
    }
    // Compared before highestSent is raised. If the connection breaks while number 4 is
    // unanswered, answered is still 4 and highestSent is 4, so the next send of number 4 is a
    // resend.
    const bool resend = tracker.reportNumber <= tracker.highestSent;
    tracker.highestSent = std::max(tracker.highestSent, tracker.reportNumber);
    tracker.inFlight = true;
    tracker.sentAt = Clock::now();
    if (send(tracker.fd, tracker.report.data(), tracker.report.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(tracker.report.size())) {
      ConnectionLost(index, tracker.sentAt);
      return;
    }
    ++sent_;
    if (resend) ++resent_;
  }

  // Drops what belongs to the connection, including a half-received answer. Clearing inFlight is
  // what lets the unanswered report go out again on the next connection.
  void Close(StormTracker& tracker) {
    epoll_ctl(poller_, EPOLL_CTL_DEL, tracker.fd, nullptr);
    close(tracker.fd);
    tracker.fd = -1;
    tracker.connecting = false;
    tracker.inFlight = false;
    tracker.inbox.clear();
  }

  void ConnectFailed(size_t index, Clock::time_point now) {
    StormTracker& tracker = trackers_[index];
    // There is no socket to close when the connection attempt failed at once.
    if (tracker.fd >= 0) Close(tracker);
    ++failedConnects_;
    std::uniform_int_distribution<long long> jitter(0, kRetryDelay.count());
    // The next attempt comes 1 to 2 s later. The random part keeps trackers that were refused
    // together from returning together.
    Schedule(index, now + kRetryDelay + std::chrono::milliseconds(jitter(random_)));
  }

  // The server closed or reset the connection. Between rounds that is the
  // start of the next storm.
  void ConnectionLost(size_t index, Clock::time_point now) {
    StormTracker& tracker = trackers_[index];
    // Closed before BeginRound runs, so that this tracker is found disconnected and gets a connect
    // time like the others.
    Close(tracker);
    // The first drop after a finished round begins the next one for all the trackers. Drops
    // noticed after that count as reconnects of the new round.
    if (waitingForDrop_) {
      std::printf("round %d: the server dropped the connections\n", round_ + 1);
      std::fflush(stdout);
      BeginRound(now);
      return;
    }
    ++reconnects_;
    std::uniform_real_distribution<double> spread(0.0, options_.withinSeconds);
    Schedule(index, now + ToDuration(spread(random_)));
  }

  void EndRound(Clock::time_point now) {
    std::printf("round %d: %zu trackers, every report answered %.2f s after the round began", round_,
                trackers_.size(), Seconds(now - roundStart_));
    // Left out for round 1, which no drop came before, and for a round in which no new connection
    // was made.
    if (round_ > 1 && reachedAt_) std::printf(" (the server took connections again after %.2f s)", Seconds(*reachedAt_ - roundStart_));
    std::printf("\nround %d: %zu reports answered, %lld connections refused or failed and tried again, %lld dropped by the server\n",
                round_, latenciesMs_.size(), failedConnects_, reconnects_);
    std::printf("round %d ", round_);
    PrintAckLatency(latenciesMs_);
    finished_ = round_ >= options_.rounds;
    if (!finished_) {
      waitingForDrop_ = true;
      std::printf("round %d: holding %zu connections until the server drops them\n", round_, trackers_.size());
    }
    std::fflush(stdout);
  }

  void ShowProgress(Clock::time_point now) {
    if (now < nextProgress_) return;
    // Moved on even while waiting for a drop, so that the progress lines resume at their normal
    // pace afterwards.
    nextProgress_ = now + kProgressPeriod;
    if (waitingForDrop_) return;
    const auto open = std::count_if(trackers_.begin(), trackers_.end(),
                                    [](const StormTracker& t) { return t.fd >= 0 && !t.connecting; });
    std::printf("round %d, %.0f s: %ld connected, %zu of %zu trackers answered\n", round_, Seconds(now - roundStart_),
                static_cast<long>(open), delivered_, trackers_.size());
    std::fflush(stdout);
  }

  const StormOptions options_;
  const uint16_t port_;
  const std::string ack_;
  std::vector<StormTracker> trackers_;
  int poller_ = -1;
  // std::greater puts the earliest time on top, where ConnectDue and WaitMs look for it.
  std::priority_queue<Due, std::vector<Due>, std::greater<>> due_;
  // A fixed seed gives the same sequence of random numbers in each run.
  std::mt19937_64 random_{20261213};
  int round_ = 0;
  Clock::time_point roundStart_;
  std::optional<Clock::time_point> reachedAt_;
  Clock::time_point nextProgress_;
  size_t delivered_ = 0;
  bool waitingForDrop_ = false;
  bool finished_ = false;
  long long failedConnects_ = 0, reconnects_ = 0;
  long long sent_ = 0, acknowledged_ = 0, resent_ = 0, errors_ = 0;
  std::vector<double> latenciesMs_;
};

}  // namespace

// Returns 0 only if all rounds finished in time without a wrong answer and, with a log, each
// answered report is stored exactly once. Lost connections and resends alone don't make it fail.
int RunStorm(const StormOptions& options, uint16_t port, PositionLog* log) {
  if (!DescriptorsSuffice(options.trackers)) return 1;
  const std::time_t startWall = std::time(nullptr);
  Storm storm(options, port);
  std::printf("%zu trackers come back within %.1f s from %zu source addresses, %lld reports each, %d round%s\n",
              options.trackers, options.withinSeconds, options.sources, options.reportsPerRound, options.rounds,
              options.rounds == 1 ? "" : "s");
  std::fflush(stdout);
  const bool completed = storm.Run();
  std::printf("answered %lld reports; %lld sends were a report sent again after a lost connection; wrong answers %lld\n",
              storm.Acknowledged(), storm.Resent(), storm.Errors());
  StoredCount stored;
  if (log) {
    // Also done after giving up, for the reports answered until then.
    stored = WaitUntilStored(*log, storm.Answered(), startWall - 2);
    // The third argument is 0 because a report number is acknowledged only once here, even if it
    // was sent twice, so there is nothing to subtract.
    PrintStoredCount(stored, storm.Acknowledged(), 0, storm.Resent());
  }
  return completed && storm.Errors() == 0 && stored.missing == 0 && stored.storedTwice == 0 ? 0 : 1;
}

}  // namespace norvane::bench
