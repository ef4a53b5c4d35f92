// norvane-loadgen: trackers on loopback for measuring the GPRS service, and a
// demo that makes a few registered trackers move.
//
//   norvane-loadgen --register N [--kv310]        register N load trackers (before the server starts)
//   norvane-loadgen --connections N --rate R --seconds T [--kv310] [--count-rows] [--resend-percent P]
//                                                  N trackers send R reports/s in total for T s;
//                                                  every answer is checked; with --count-rows, waits
//                                                  until every answered report is stored (the server
//                                                  may answer before it stores) and checks it is;
//                                                  P% of the answered reports are sent again, as by
//                                                  a tracker whose answer was lost, and must not be
//                                                  stored twice
//   norvane-loadgen --connections N --idle --seconds T   hold N idle connections
//   norvane-loadgen --storm N [--within S] [--reports B] [--rounds R] [--seconds T] [--kv310] [--count-rows]
//                                                  N trackers come back within S s and send B reports each,
//                                                  one after the other's answer; each later round starts when
//                                                  the server drops the connections (see loadgen_storm.h)
//   norvane-loadgen --demo K [--seconds T]         K trackers drive round the map centre
// Common: --port P (default: the PORT setting), --dsn NAME (default: the DATABASEDSN setting),
// --sources K: connect from 127.0.0.2 .. 127.0.0.(K+1) (default: one address per 20,000 connections).
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/ack_latencies.h"
#include "bench/loadgen_report_text.h"
#include "bench/loadgen_storm.h"
#include "bench/loadgen_stored_count.h"
#include "bench/loopback_connection.h"
#include "platform/number_text.h"
#include "settings/settings.h"
#include "store/data_source.h"
#include "store/position_log.h"
#include "store/tracker_registry.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDrainTimeoutMs = 10000;
constexpr int kDemoReportPeriodMs = 2000;
constexpr int kEventBatch = 512;
// Reports answered last whose storing ends the timed wait for the database
// (a few, since answers to different connections may overtake each other).
constexpr size_t kLastAnsweredKept = 64;

// Options as typed, keyed by their full name with the dashes, such as "--port". A flag without a
// value is stored as "1", so Has() answers for flags and valued options alike. An option given
// twice keeps the later value.
struct Options {
  std::map<std::string, std::string> values;
  bool Has(const std::string& name) const { return values.count(name) != 0; }
  long long Number(const std::string& name, long long fallback) const {
    auto it = values.find(name);
    return it == values.end() ? fallback : norvane::ParseLeadingInt(it->second);
  }
};

class StderrNotice : public norvane::DataStoreNotice {
 public:
  void ShowError(const std::string& text) override { std::cerr << "norvane-loadgen: " << text << "\n"; }
};

// One simulated tracker in RunLoad. It has at most one report unanswered at a time: its index sits
// in the ready queue while it may send, and goes back there only when its answer arrives. A
// tracker whose send fails or whose connection closes is never queued again.
struct Tracker {
  int fd = -1;
  std::string imei;
  std::string inbox;
  bool waiting = false;
  Clock::time_point sentAt;
  long long sequence = 0;  // moves each new report, so that no two are alike
  long long acknowledgedNew = 0;  // reports 0 .. acknowledgedNew-1 were answered (resends not counted)
  // The exact text last sent, kept so that a resend repeats it byte for byte, date and time
  // included.
  std::string lastReport;
  bool lastWasResend = false;
  // Decided when an answer arrives and used up by the tracker's next send.
  bool resendNext = false;
};

// Which answered reports are sent again: an even spread of `percent` of them.
class ResendChoice {
 public:
  explicit ResendChoice(long long percent) : percent_(std::clamp(percent, 0LL, 100LL)) {}
  bool Next() {
    // Credit carries over between calls, which spreads the choices evenly. With 30 percent it runs
    // 30, 60, 90, 120: the fourth call returns true and leaves 20, then the seventh and the tenth
    // do, so 3 calls in 10. With 0 no call returns true, with 100 each one does.
    credit_ += percent_;
    if (credit_ < 100) return false;
    credit_ -= 100;
    return true;
  }

 private:
  long long percent_;
  long long credit_ = 0;
};

// Source addresses for `connections`: as asked, or one per 20,000.
size_t SourceCount(const Options& options, size_t connections) {
  const long long asked = options.Number("--sources", 0);
  return asked > 0 ? static_cast<size_t>(asked) : norvane::bench::SourceCountFor(connections);
}

// Turns the options into storm settings, raising the counts to at least 1. A --within of 0 makes
// all the trackers due at once. The deadline is taken as given, so with --seconds 0 the storm
// gives up at its first check.
norvane::bench::StormOptions StormOptionsFrom(const Options& options) {
  norvane::bench::StormOptions storm;
  storm.trackers = static_cast<size_t>(std::max(1LL, options.Number("--storm", 1000)));
  storm.withinSeconds = static_cast<double>(std::max(0LL, options.Number("--within", 10)));
  storm.reportsPerRound = std::max(1LL, options.Number("--reports", 3));
  storm.rounds = static_cast<int>(std::max(1LL, options.Number("--rounds", 1)));
  storm.deadlineSeconds = static_cast<double>(options.Number("--seconds", 600));
  storm.sources = SourceCount(options, storm.trackers);
  storm.kv310 = options.Has("--kv310");
  return storm;
}

// Adds load trackers 0 to count-1. RunLoad and the storm number their trackers from 0 with the
// same LoadTrackerImei, so registering N of them covers a later run with up to N connections.
int Register(norvane::TrackerRegistry& registry, long long count, bool kv310) {
  std::vector<norvane::TrackerRecord> trackers;
  trackers.reserve(static_cast<size_t>(count));
  for (long long i = 0; i < count; ++i) {
    norvane::TrackerRecord tracker;
    tracker.imei = norvane::bench::LoadTrackerImei(i);
    tracker.name = "load-" + std::to_string(i);
    tracker.prefix = "+886";
    // A "9" and eight digits taken from the index: tracker 42 gets 900000042.
    tracker.phone = "9" + norvane::FormatPadded(i, 8);
    tracker.trackerType = kv310 ? norvane::kTrackerKv310 : norvane::kTrackerKv220Gprs;
    trackers.push_back(std::move(tracker));
  }
  const size_t added = registry.AddMany(trackers);
  std::printf("registered %zu new load trackers (%lld asked, the rest existed)\n", added, count);
  return 0;
}

int RunLoad(const Options& options, uint16_t port, norvane::PositionLog* log) {
  const long long connections = options.Number("--connections", 100);
  const double rate = static_cast<double>(options.Number("--rate", 1000));
  const long long seconds = options.Number("--seconds", 10);
  const bool idle = options.Has("--idle");
  const std::string ack = options.Has("--kv310") ? "$OK!\n" : "$OK!";
  ResendChoice resendChoice(options.Number("--resend-percent", 0));
  if (!norvane::bench::DescriptorsSuffice(connections)) return 1;
  const size_t sources = SourceCount(options, connections);
  const int poller = epoll_create1(0);
  std::vector<Tracker> trackers(static_cast<size_t>(connections));
  std::deque<size_t> ready;
  for (size_t i = 0; i < trackers.size(); ++i) {
    trackers[i].imei = norvane::bench::LoadTrackerImei(static_cast<long long>(i));
    trackers[i].fd = norvane::bench::ConnectLoopbackFrom(port, norvane::bench::LoopbackSource(i, sources), false);
    if (trackers[i].fd < 0) {
      std::fprintf(stderr, "norvane-loadgen: connection %zu refused: %s\n", i, std::strerror(errno));
      return 1;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = i;
    epoll_ctl(poller, EPOLL_CTL_ADD, trackers[i].fd, &event);
    ready.push_back(i);
  }
  std::printf("connections open: %lld (from %zu source addresses)\n", connections, sources);
  std::fflush(stdout);
  const std::time_t startWall = std::time(nullptr);
  long long sent = 0, acknowledged = 0, errors = 0, resent = 0, resentAcknowledged = 0;
  std::vector<double> latenciesMs;
  // The newest answered reports, a ring: their storing times the wait for the database.
  std::vector<norvane::bench::AnsweredReport> lastAnswered(kLastAnsweredKept);
  size_t lastAnsweredCount = 0;
  latenciesMs.reserve(static_cast<size_t>(rate * static_cast<double>(seconds)) + 16);
  epoll_event events[kEventBatch];
  const Clock::time_point start = Clock::now();
  const Clock::time_point sendUntil = start + std::chrono::seconds(seconds);
  Clock::time_point drainUntil = sendUntil + std::chrono::milliseconds(kDrainTimeoutMs);
  long long outstanding = 0;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= sendUntil && (outstanding == 0 || now >= drainUntil || idle)) break;
    if (!idle && now < sendUntil) {
      const double elapsed = std::chrono::duration<double>(now - start).count();
      const auto due = static_cast<long long>(rate * elapsed);
      while (sent < due && !ready.empty()) {
        Tracker& tracker = trackers[ready.front()];
        ready.pop_front();
        tracker.lastWasResend = tracker.resendNext;
        tracker.resendNext = false;
        if (!tracker.lastWasResend) {
          const double latitude = 25.04 + 1e-5 * static_cast<double>(tracker.sequence);
          tracker.lastReport = norvane::bench::TrackerReport(tracker.imei, 1, latitude, 121.54, 10.0, 90,
                                                             std::time(nullptr), norvane::bench::SequenceStatus(tracker.sequence));
          ++tracker.sequence;
        }
        const std::string& report = tracker.lastReport;
        tracker.sentAt = Clock::now();
        tracker.waiting = true;
        if (send(tracker.fd, report.data(), report.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(report.size())) {
          ++errors;
          tracker.waiting = false;
          continue;
        }
        ++sent;
        if (tracker.lastWasResend) ++resent;
        ++outstanding;
      }
    }
    const int count = epoll_wait(poller, events, kEventBatch, 1);
    for (int e = 0; e < count; ++e) {
      const size_t index = events[e].data.u64;
      Tracker& tracker = trackers[index];
      char chunk[256];
      const ssize_t n = recv(tracker.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n <= 0) {
        ++errors;  // the server closed or reset the connection
        epoll_ctl(poller, EPOLL_CTL_DEL, tracker.fd, nullptr);
        if (tracker.waiting) --outstanding;
        tracker.waiting = false;
        continue;
      }
      tracker.inbox.append(chunk, static_cast<size_t>(n));
      while (tracker.inbox.size() >= ack.size()) {
        if (tracker.inbox.compare(0, ack.size(), ack) != 0 || !tracker.waiting) {
          ++errors;
          tracker.inbox.clear();
          break;
        }
        tracker.inbox.erase(0, ack.size());
        latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - tracker.sentAt).count());
        ++acknowledged;
        if (tracker.lastWasResend) {
          ++resentAcknowledged;
        } else {
          lastAnswered[lastAnsweredCount++ % lastAnswered.size()] = {tracker.imei, tracker.acknowledgedNew};
          ++tracker.acknowledgedNew;
        }
        tracker.resendNext = !tracker.lastWasResend && resendChoice.Next();
        --outstanding;
        tracker.waiting = false;
        ready.push_back(index);
      }
    }
  }
  const double elapsed = std::chrono::duration<double>(std::min(Clock::now(), sendUntil) - start).count();
  std::printf("sent %lld, acknowledged %lld, unanswered %lld, errors %lld\n", sent, acknowledged, sent - acknowledged, errors);
  std::printf("throughput %.0f acknowledged reports/s over %.1f s (asked %.0f/s)\n",
              static_cast<double>(acknowledged) / std::max(elapsed, 1e-9), elapsed, rate);
  norvane::bench::PrintAckLatency(latenciesMs);
  for (Tracker& tracker : trackers) close(tracker.fd);
  close(poller);
  norvane::bench::StoredCount stored;
  if (log) {
    std::vector<norvane::bench::AnsweredReports> answered;
    for (const Tracker& tracker : trackers) answered.push_back({tracker.imei, tracker.acknowledgedNew});
    lastAnswered.resize(std::min(lastAnsweredCount, lastAnswered.size()));
    stored = norvane::bench::WaitUntilStored(*log, answered, startWall - 2, lastAnswered);
    norvane::bench::PrintStoredCount(stored, acknowledged, resentAcknowledged, resent);
  }
  return errors == 0 && sent == acknowledged && stored.storedTwice == 0 && stored.missing == 0 ? 0 : 1;
}

// Drives up to K registered trackers, the first ones of the registry's snapshot, until the time is
// up. The default of 0 seconds means no end: the process has to be stopped from outside.
int RunDemo(const Options& options, uint16_t port, norvane::TrackerRegistry& registry, const norvane::Settings& settings) {
  const long long count = std::max(1LL, options.Number("--demo", 3));
  const long long seconds = options.Number("--seconds", 0);
  std::vector<norvane::TrackerRecord> chosen = registry.Snapshot();
  if (chosen.size() > static_cast<size_t>(count)) chosen.resize(static_cast<size_t>(count));
  if (chosen.empty()) {
    std::cerr << "norvane-loadgen: no registered tracker to drive; register one in Norvane first\n";
    return 1;
  }
  const double centreLat = norvane::ParseLeadingDouble(settings.googleMapLat);
  const double centreLon = norvane::ParseLeadingDouble(settings.googleMapLon);
  std::vector<int> fds;
  for (const auto& tracker : chosen) {
    // One connection per chosen tracker, in the same order, so that fds[i] belongs to chosen[i] in
    // the loop below.
    fds.push_back(norvane::bench::ConnectLoopback(port));
    if (fds.back() < 0) {
      std::cerr << "norvane-loadgen: cannot connect to port " << port << ": is Norvane's GPRS service on?\n";
      return 1;
    }
    std::printf("driving %s (%s)\n", tracker.name.c_str(), tracker.imei.c_str());
  }
  const Clock::time_point start = Clock::now();
  for (long long step = 0;; ++step) {
    // Checked once per step, so the run can last about one report period longer than asked.
    if (seconds > 0 && Clock::now() - start > std::chrono::seconds(seconds)) break;
    for (size_t i = 0; i < chosen.size(); ++i) {
      // Each tracker drives its own circle round the map centre, one degree of arc per report.
      const double radius = 0.01 * static_cast<double>(i + 1);
      // Neighbouring trackers are 60 degrees apart. At step 30, tracker 1 is at 30 + 60 = 90
      // degrees, which puts it 0.02 degree north of the centre at the centre's longitude.
      const double angle = (static_cast<double>(step) + static_cast<double>(i) * 60.0) * M_PI / 180.0;
      const double lat = centreLat + radius * std::sin(angle);
      const double lon = centreLon + radius * std::cos(angle);
      const int heading = static_cast<int>(std::fmod(static_cast<double>(step + static_cast<long long>(i) * 60) + 90.0, 360.0));
      const std::string report = norvane::bench::TrackerReport(chosen[i].imei, step == 0 ? 0 : 1, lat, lon, 25.0, heading, std::time(nullptr));
      send(fds[i], report.data(), report.size(), MSG_NOSIGNAL);
      char drain[256];
      // The answers aren't checked here, only read and thrown away, so that they don't fill the
      // socket's receive buffer during a long demo.
      while (recv(fds[i], drain, sizeof drain, MSG_DONTWAIT) > 0) {
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kDemoReportPeriodMs));
  }
  for (int fd : fds) close(fd);
  return 0;
}

}  // namespace

// Reads the options, opens the database if the chosen mode needs it, and runs one mode. The exit
// status is 2 for a bad command line, otherwise what the mode returns.
int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "usage: norvane-loadgen --register N [--kv310]\n"
          "       norvane-loadgen --connections N --rate R --seconds T [--kv310] [--count-rows] [--resend-percent P]\n"
          "         (P%% of the answered reports are sent again, as after a lost answer; with --count-rows,\n"
          "          every answered report must be stored, and none twice)\n"
          "       norvane-loadgen --connections N --idle --seconds T\n"
          "       norvane-loadgen --storm N [--within S] [--reports B] [--rounds R] [--seconds T] [--kv310] [--count-rows]\n"
          "         (N trackers come back within S s, 10 by default, and send B reports each, 3 by default;\n"
          "          each of the R rounds after the first starts when the server drops the connections;\n"
          "          gives up after T s, 600 by default)\n"
          "       norvane-loadgen --demo K [--seconds T]\n"
          "common: --port P, --dsn NAME, --sources K (connect from 127.0.0.2 .. 127.0.0.(K+1))\n");
      return 0;
    }
    const bool flag = arg == "--kv310" || arg == "--count-rows" || arg == "--idle";
    if (flag) {
      options.values[arg] = "1";
    } else if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
      // An option that isn't a flag takes the next argument as its value whatever it looks like:
      // "--port --idle" stores "--idle" as the port's value.
      options.values[arg] = argv[++i];
    } else {
      std::fprintf(stderr, "norvane-loadgen: unknown or incomplete option '%s' (see --help)\n", arg.c_str());
      return 2;
    }
  }
  const norvane::Settings settings = norvane::LoadSettings();
  const auto port = static_cast<uint16_t>(options.Number("--port", settings.port));
  const std::string dsn = options.Has("--dsn") ? options.values.at("--dsn") : settings.databaseDsn;
  // Declared before the registry and the log, which are built on it, so it is destroyed after
  // them.
  std::unique_ptr<norvane::ConnectionPool> pool;
  std::unique_ptr<norvane::TrackerRegistry> registry;
  std::unique_ptr<norvane::PositionLog> log;
  // Plain load, idle and storm runs skip this and need no database connection of their own.
  if (options.Has("--register") || options.Has("--count-rows") || options.Has("--demo")) {
    StderrNotice notice;
    pool = std::make_unique<norvane::ConnectionPool>(norvane::OpenDataStore(dsn, notice));
    registry = std::make_unique<norvane::TrackerRegistry>(*pool);
    registry->Load();
    log = std::make_unique<norvane::PositionLog>(*pool);
  }
  // The first mode found wins, in the order register, demo, storm. With none of them RunLoad runs,
  // by default with 100 connections and 1000 reports/s for 10 s.
  if (options.Has("--register")) return Register(*registry, options.Number("--register", 0), options.Has("--kv310"));
  if (options.Has("--demo")) return RunDemo(options, port, *registry, settings);
  norvane::PositionLog* checkedLog = options.Has("--count-rows") ? log.get() : nullptr;
  if (options.Has("--storm")) return norvane::bench::RunStorm(StormOptionsFrom(options), port, checkedLog);
  return RunLoad(options, port, checkedLog);
}
