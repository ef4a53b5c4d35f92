#pragma once
// Whether the server stored what it answered: the load generator's trackers
// number their reports in the message status, and the rows are read back per
// tracker.
#include <ctime>
#include <string>
#include <vector>

#include "store/position_log.h"

namespace norvane::bench {

// A tracker's answered reports: those numbered 0 .. count-1 (resends not counted).
struct AnsweredReports {
  std::string imei;
  long long count = 0;
};

struct StoredCount {
  long long rows = 0;
  long long distinct = 0;
  long long storedTwice = 0;  // distinct reports with more than one row
  long long missing = 0;      // answered and not (yet) stored
};

// The message status that numbers a tracker's report.
std::string SequenceStatus(long long sequence);

StoredCount CountStored(PositionLog& log, const std::vector<AnsweredReports>& answered, std::time_t since);

// One answered report: its tracker and its number.
struct AnsweredReport {
  std::string imei;
  long long sequence = 0;
};

// The server may answer a report before it reaches the database (it is kept
// safe meanwhile): counts again while rows keep arriving, and says so.
// `lastAnswered`, the reports answered last, times the wait: the server stores
// in the order it answered, so once they are in the database every report
// answered before them is too. Looking them up takes milliseconds, where
// counting every tracker's rows takes seconds of its own, which the time
// printed would otherwise include. Without them the counting is timed.
StoredCount WaitUntilStored(PositionLog& log, const std::vector<AnsweredReports>& answered, std::time_t since,
                            const std::vector<AnsweredReport>& lastAnswered = {});

// The lines the load generator ends with: rows, distinct reports, missing, duplicates.
void PrintStoredCount(const StoredCount& stored, long long acknowledged, long long resentAcknowledged, long long resent);

}  // namespace norvane::bench
