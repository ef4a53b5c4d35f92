#include "bench/loadgen_stored_count.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/number_text.h"

namespace norvane::bench {
namespace {

using Clock = std::chrono::steady_clock;
// Stored rows are counted again while their number grows; this long without growth ends the wait.
constexpr std::chrono::seconds kStoreStallLimit{20};

// What the tracker itself sent, as stored: equal texts mean the same report.
std::string StoredContent(const PositionReport& row) {
  // The separator keeps neighbouring fields apart: "12" and "3" must not give the same text as "1"
  // and "23".
  std::string content;
  for (const std::string* field : {&row.gpsDate, &row.gpsTime, &row.gpsStatus, &row.latitude, &row.longitude,
                                   &row.altitude, &row.speed, &row.direction, &row.satellites, &row.messageStatus}) {
    content += *field + '\x1f';
  }
  return content;
}

}  // namespace

std::string SequenceStatus(long long sequence) { return "L" + std::to_string(sequence); }

StoredCount CountStored(PositionLog& log, const std::vector<AnsweredReports>& answered, std::time_t since) {
  StoredCount count;
  for (const AnsweredReports& tracker : answered) {
    std::unordered_map<std::string, long long> rowsPerReport;
    // One flag per answered report number; those still false after the query are missing.
    std::vector<bool> stored(static_cast<size_t>(tracker.count));
    log.Query({tracker.imei, LogTimeType::kLocalTime, since, INT64_MAX}, [&](PositionReport&& row) {
      ++rowsPerReport[StoredContent(row)];
      if (row.messageStatus.starts_with('L')) {
        const long long sequence = ParseLeadingInt(row.messageStatus.substr(1));
        // A report can be stored although its answer never arrived. Its number is then at or above
        // the count, so it has no flag, but its row still counts in the totals.
        if (sequence >= 0 && sequence < tracker.count) stored[static_cast<size_t>(sequence)] = true;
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

namespace {
constexpr std::chrono::milliseconds kLastAnsweredPoll{50};

bool AllStored(PositionLog& log, const std::vector<AnsweredReport>& reports, std::time_t since) {
  for (const AnsweredReport& report : reports) {
    const std::string status = SequenceStatus(report.sequence);
    bool found = false;
    log.Query({report.imei, LogTimeType::kLocalTime, since, INT64_MAX},
              [&](PositionReport&& row) { found = found || row.messageStatus == status; });
    if (!found) return false;
  }
  return true;
}
}  // namespace

StoredCount WaitUntilStored(PositionLog& log, const std::vector<AnsweredReports>& answered, std::time_t since,
                            const std::vector<AnsweredReport>& lastAnswered) {
  const Clock::time_point start = Clock::now();
  std::optional<Clock::time_point> lastStoredAt;
  if (!lastAnswered.empty()) {
    const Clock::time_point stopAt = start + kStoreStallLimit;
    while (!AllStored(log, lastAnswered, since) && Clock::now() < stopAt) std::this_thread::sleep_for(kLastAnsweredPoll);
    lastStoredAt = Clock::now();
  }
  StoredCount count = CountStored(log, answered, since);
  Clock::time_point grewAt = Clock::now();
  while (count.missing > 0 && Clock::now() - grewAt < kStoreStallLimit) {
    std::printf("waiting for the server to store %lld answered reports\n", count.missing);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const StoredCount again = CountStored(log, answered, since);
    if (again.rows > count.rows) grewAt = Clock::now();
    count = again;
  }
  std::printf("answered reports stored within %.1f s after the last answer\n",
              std::chrono::duration<double>(lastStoredAt.value_or(Clock::now()) - start).count());
  return count;
}

void PrintStoredCount(const StoredCount& stored, long long acknowledged, long long resentAcknowledged, long long resent) {
  std::printf("rows stored for these trackers since the start: %lld (acknowledged %lld)\n", stored.rows, acknowledged);
  std::printf("distinct reports stored: %lld (acknowledged %lld, less %lld resends of a stored report)\n",
              stored.distinct, acknowledged - resentAcknowledged, resentAcknowledged);
  std::printf("answered and not stored: %lld\n", stored.missing);
  std::printf("duplicates: %lld sent again, %lld stored twice\n", resent, stored.storedTwice);
}

}  // namespace norvane::bench
