#pragma once
// Moves the intake journal's records into the position log, in order and
// exactly once: each batch commits together with the journal's progress row,
// and the journal is trimmed only behind it.
//
// What a failure costs is kept to the failure:
// - a connection the server dropped (a restart) is replaced, and the batch
//   tried once more on a new one;
// - a row the database refuses for good is found by halving the batch (one
//   bad tracker costs a few extra statements, not one per report of
//   everyone), told, and skipped: it would block every report behind it;
// - when the database itself refuses (locked, full, read-only, gone), the
//   records stay in the journal and the drainer tries again after a pause,
//   telling the refusal at once and then every half minute.
//
// Thread contract: its own thread; the listeners run on it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/position_log.h"
#include "tracking/report_journal.h"

namespace norvane {

// Reports accepted and not yet in the database.
struct JournalBacklog {
  uint64_t reports = 0;
  int64_t oldestReceiveTime = 0;  // of the oldest of them (seconds since 1970 UTC); 0 when none
  bool operator==(const JournalBacklog&) const = default;
};

// "12 reports wait for the database, the oldest for 35 s" (`now` in seconds since 1970 UTC).
std::string JournalBacklogText(uint64_t reports, int64_t oldestReceiveTime, int64_t now);

class JournalDrainer {
 public:
  // Every index of the position log starts with the tracker, so a commit
  // rewrites one index page per tracker it touches: the more reports a
  // commit carries, the more of them share a page. With 10,000 trackers,
  // 16,000 reports a commit raised a saturated run's committed rate by about
  // a fifth over 4,000; 48,000 took another tenth off the CPU per report, for
  // about 15 MB more while a batch is in hand.
  static constexpr size_t kMaxBatchReports = 48000;
  static constexpr std::chrono::milliseconds kRetryPause{1000};
  static constexpr std::chrono::seconds kRefusalRepeat{30};
  static constexpr std::chrono::seconds kFinalDrain{5};
  // While the drainer keeps up, each batch would hold a handful of reports
  // and every report would pay for a commit of its own: after a batch this
  // small it waits a moment, so that the next one gathers more.
  static constexpr size_t kGatherBelowReports = 500;
  static constexpr std::chrono::milliseconds kGatherPause{20};
  // After a larger batch the intake is busy, and a batch is only as large as
  // what arrived during the commit before it: the next one begins once a
  // whole batch waits, or this long after the last one began, or once no
  // report was added for kBusyGatherQuiet (the load has stopped). A report
  // then reaches the database within about a second under load.
  static constexpr std::chrono::milliseconds kBusyGatherPeriod{1000};
  static constexpr std::chrono::milliseconds kBusyGatherQuiet{100};

  struct Listeners {
    // A report the database refuses for good (with the database's text, on one line).
    std::function<void(const std::string& error)> rowRefused;
    // The database refuses everything now; `waiting` reports stay in the journal.
    std::function<void(uint64_t waiting, const std::string& error)> databaseRefused;
    // The backlog changed (at most about once a second, and at once when it empties).
    std::function<void(const JournalBacklog& backlog)> backlog;
  };

  JournalDrainer(ReportJournal& journal, PositionLog& log, Listeners listeners);
  // Stores what waits while the database takes it (for up to kFinalDrain),
  // then ends; the rest stays in the journal for the next start.
  ~JournalDrainer();
  JournalDrainer(const JournalDrainer&) = delete;
  JournalDrainer& operator=(const JournalDrainer&) = delete;

 private:
  // Records as read, and their reports as the database takes them: reports[i]
  // is records[i].report.
  struct Batch {
    std::vector<JournalRecord> records;
    std::vector<const PositionReport*> reports;
  };

  void Run();
  // Stores reports [first, first + count); the stored sequence follows every
  // part that went in. Returns the refusal when the database as a whole refused.
  std::optional<std::string> Store(const Batch& batch, size_t first, size_t count, bool mayReconnect);
  void Publish(const JournalBacklog& backlog, bool force);
  void TellRefusal(const std::string& error);
  // False when stopping.
  bool Pause(std::chrono::milliseconds pause);

  ReportJournal& journal_;
  PositionLog& log_;
  Listeners listeners_;
  uint64_t stored_ = 0;
  JournalBacklog published_;
  std::chrono::steady_clock::time_point publishedAt_{};
  std::string lastRefusal_;
  std::chrono::steady_clock::time_point refusalToldAt_{};
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace norvane
