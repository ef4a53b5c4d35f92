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
//   norvane-loadgen --demo K [--seconds T]         K trackers drive round the map centre
// Common: --port P (default: the PORT setting), --dsn NAME (default: the DATABASEDSN setting).
#include <sys/epoll.h>
#include <sys/resource.h>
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
#include <unordered_map>
#include <vector>

#include "bench/loadgen_report_text.h"
#include "bench/loopback_connection.h"
#include "platform/number_text.h"
#include "settings/settings.h"
#include "store/data_source.h"
#include "store/position_log.h"
#include "store/tracker_registry.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr long long kFirstLoadImei = 356900000000000LL;
constexpr int kDrainTimeoutMs = 10000;
constexpr int kDemoReportPeriodMs = 2000;
constexpr int kEventBatch = 512;
// Stored rows are counted again while their number grows; this long without growth ends the wait.
constexpr std::chrono::seconds kStoreStallLimit{20};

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

std::string LoadImei(long long index) { return norvane::FormatPadded(kFirstLoadImei + index, 15); }

void RaiseDescriptorLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

struct Tracker {
  int fd = -1;
  std::string imei;
  std::string inbox;
  bool waiting = false;
  Clock::time_point sentAt;
  long long sequence = 0;  // moves each new report, so that no two are alike
  long long acknowledgedNew = 0;  // reports 0 .. acknowledgedNew-1 were answered (resends not counted)
  std::string lastReport;
  bool lastWasResend = false;
  bool resendNext = false;
};

// Which answered reports are sent again: an even spread of `percent` of them.
class ResendChoice {
 public:
  explicit ResendChoice(long long percent) : percent_(std::clamp(percent, 0LL, 100LL)) {}
  bool Next() {
    credit_ += percent_;
    if (credit_ < 100) return false;
    credit_ -= 100;
    return true;
  }

 private:
  long long percent_;
  long long credit_ = 0;
};

struct StoredCount {
  long long rows = 0;
  long long distinct = 0;
  long long storedTwice = 0;  // distinct reports with more than one row
  long long missing = 0;      // answered and not (yet) stored
};

// Each new report's message status carries its sequence, so the rows tell
// which of a tracker's reports arrived.
std::string SequenceStatus(long long sequence) { return "L" + std::to_string(sequence); }

// What the tracker itself sent, as stored: equal texts mean the same report.
std::string StoredContent(const norvane::PositionReport& row) {
  std::string content;
  for (const std::string* field : {&row.gpsDate, &row.gpsTime, &row.gpsStatus, &row.latitude, &row.longitude,
                                   &row.altitude, &row.speed, &row.direction, &row.satellites, &row.messageStatus}) {
    content += *field + '\x1f';
  }
  return content;
}

StoredCount CountStored(norvane::PositionLog& log, const std::vector<Tracker>& trackers, std::time_t since) {
  StoredCount count;
  for (const Tracker& tracker : trackers) {
    std::unordered_map<std::string, long long> rowsPerReport;
    std::vector<bool> stored(static_cast<size_t>(tracker.acknowledgedNew));
    log.Query({tracker.imei, norvane::LogTimeType::kLocalTime, since, INT64_MAX}, [&](norvane::PositionReport&& row) {
      ++rowsPerReport[StoredContent(row)];
      if (row.messageStatus.starts_with('L')) {
        const long long sequence = norvane::ParseLeadingInt(row.messageStatus.substr(1));
        if (sequence >= 0 && sequence < tracker.acknowledgedNew) stored[static_cast<size_t>(sequence)] = true;
      }
    });
    for (const auto& [content, rows] : rowsPerReport) {
      count.rows += rows;
      ++count.distinct;
      if (rows > 1) ++count.storedTwice;
    }
    count.missing += std::count(stored.begin(), stored.end(), false);
  }
  return count;
}

// The server may answer a report before it reaches the database (it is kept
// safe meanwhile): counts again while rows keep arriving.
StoredCount WaitUntilStored(norvane::PositionLog& log, const std::vector<Tracker>& trackers, std::time_t since) {
  const Clock::time_point start = Clock::now();
  StoredCount count = CountStored(log, trackers, since);
  Clock::time_point grewAt = Clock::now();
  while (count.missing > 0 && Clock::now() - grewAt < kStoreStallLimit) {
    std::printf("waiting for the server to store %lld answered reports\n", count.missing);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const StoredCount again = CountStored(log, trackers, since);
    if (again.rows > count.rows) grewAt = Clock::now();
    count = again;
  }
  std::printf("answered reports stored within %.1f s after the last answer\n",
              std::chrono::duration<double>(Clock::now() - start).count());
  return count;
}

int Register(norvane::TrackerRegistry& registry, long long count, bool kv310) {
  std::vector<norvane::TrackerRecord> trackers;
  trackers.reserve(static_cast<size_t>(count));
  for (long long i = 0; i < count; ++i) {
    norvane::TrackerRecord tracker;
    tracker.imei = LoadImei(i);
    tracker.name = "load-" + std::to_string(i);
    tracker.prefix = "+886";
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
  RaiseDescriptorLimit();
  const int poller = epoll_create1(0);
  std::vector<Tracker> trackers(static_cast<size_t>(connections));
  std::deque<size_t> ready;
  for (size_t i = 0; i < trackers.size(); ++i) {
    trackers[i].imei = LoadImei(static_cast<long long>(i));
    trackers[i].fd = norvane::bench::ConnectLoopback(port);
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
  std::printf("connections open: %lld\n", connections);
  std::fflush(stdout);
  const std::time_t startWall = std::time(nullptr);
  long long sent = 0, acknowledged = 0, errors = 0, resent = 0, resentAcknowledged = 0;
  std::vector<double> latenciesMs;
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
                                                             std::time(nullptr), SequenceStatus(tracker.sequence));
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
        if (tracker.lastWasResend) ++resentAcknowledged;
        else ++tracker.acknowledgedNew;
        tracker.resendNext = !tracker.lastWasResend && resendChoice.Next();
        --outstanding;
        tracker.waiting = false;
        ready.push_back(index);
      }
    }
  }
  const double elapsed = std::chrono::duration<double>(std::min(Clock::now(), sendUntil) - start).count();
  std::sort(latenciesMs.begin(), latenciesMs.end());
  auto percentile = [&](double p) {
    return latenciesMs.empty() ? 0.0 : latenciesMs[std::min(latenciesMs.size() - 1, static_cast<size_t>(p * static_cast<double>(latenciesMs.size())))];
  };
  std::printf("sent %lld, acknowledged %lld, unanswered %lld, errors %lld\n", sent, acknowledged, sent - acknowledged, errors);
  std::printf("throughput %.0f acknowledged reports/s over %.1f s (asked %.0f/s)\n",
              static_cast<double>(acknowledged) / std::max(elapsed, 1e-9), elapsed, rate);
  std::printf("ack latency ms: p50 %.2f, p99 %.2f, max %.2f\n", percentile(0.50), percentile(0.99),
              latenciesMs.empty() ? 0.0 : latenciesMs.back());
  for (Tracker& tracker : trackers) close(tracker.fd);
  close(poller);
  StoredCount stored;
  if (log) {
    stored = WaitUntilStored(*log, trackers, startWall - 2);
    std::printf("rows stored for these trackers since the start: %lld (acknowledged %lld)\n", stored.rows, acknowledged);
    std::printf("distinct reports stored: %lld (acknowledged %lld, less %lld resends of a stored report)\n",
                stored.distinct, acknowledged - resentAcknowledged, resentAcknowledged);
    std::printf("answered and not stored: %lld\n", stored.missing);
    std::printf("duplicates: %lld sent again, %lld stored twice\n", resent, stored.storedTwice);
  }
  return errors == 0 && sent == acknowledged && stored.storedTwice == 0 && stored.missing == 0 ? 0 : 1;
}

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
    fds.push_back(norvane::bench::ConnectLoopback(port));
    if (fds.back() < 0) {
      std::cerr << "norvane-loadgen: cannot connect to port " << port << ": is Norvane's GPRS service on?\n";
      return 1;
    }
    std::printf("driving %s (%s)\n", tracker.name.c_str(), tracker.imei.c_str());
  }
  const Clock::time_point start = Clock::now();
  for (long long step = 0;; ++step) {
    if (seconds > 0 && Clock::now() - start > std::chrono::seconds(seconds)) break;
    for (size_t i = 0; i < chosen.size(); ++i) {
      // Each tracker drives its own circle round the map centre, one degree of arc per report.
      const double radius = 0.01 * static_cast<double>(i + 1);
      const double angle = (static_cast<double>(step) + static_cast<double>(i) * 60.0) * M_PI / 180.0;
      const double lat = centreLat + radius * std::sin(angle);
      const double lon = centreLon + radius * std::cos(angle);
      const int heading = static_cast<int>(std::fmod(static_cast<double>(step + static_cast<long long>(i) * 60) + 90.0, 360.0));
      const std::string report = norvane::bench::TrackerReport(chosen[i].imei, step == 0 ? 0 : 1, lat, lon, 25.0, heading, std::time(nullptr));
      send(fds[i], report.data(), report.size(), MSG_NOSIGNAL);
      char drain[256];
      while (recv(fds[i], drain, sizeof drain, MSG_DONTWAIT) > 0) {
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kDemoReportPeriodMs));
  }
  for (int fd : fds) close(fd);
  return 0;
}

}  // namespace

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
          "       norvane-loadgen --demo K [--seconds T]\n"
          "common: --port P, --dsn NAME\n");
      return 0;
    }
    const bool flag = arg == "--kv310" || arg == "--count-rows" || arg == "--idle";
    if (flag) {
      options.values[arg] = "1";
    } else if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
      options.values[arg] = argv[++i];
    } else {
      std::fprintf(stderr, "norvane-loadgen: unknown or incomplete option '%s' (see --help)\n", arg.c_str());
      return 2;
    }
  }
  const norvane::Settings settings = norvane::LoadSettings();
  const auto port = static_cast<uint16_t>(options.Number("--port", settings.port));
  const std::string dsn = options.Has("--dsn") ? options.values.at("--dsn") : settings.databaseDsn;
  std::unique_ptr<norvane::ConnectionPool> pool;
  std::unique_ptr<norvane::TrackerRegistry> registry;
  std::unique_ptr<norvane::PositionLog> log;
  if (options.Has("--register") || options.Has("--count-rows") || options.Has("--demo")) {
    StderrNotice notice;
    pool = std::make_unique<norvane::ConnectionPool>(norvane::OpenDataStore(dsn, notice));
    registry = std::make_unique<norvane::TrackerRegistry>(*pool);
    registry->Load();
    log = std::make_unique<norvane::PositionLog>(*pool);
  }
  if (options.Has("--register")) return Register(*registry, options.Number("--register", 0), options.Has("--kv310"));
  if (options.Has("--demo")) return RunDemo(options, port, *registry, settings);
  return RunLoad(options, port, options.Has("--count-rows") ? log.get() : nullptr);
}
