#pragma once
// Group commit of reports: reports handed over while a commit runs are
// committed together in the next transaction, and each report's continuation
// runs only after its own report was committed (or failed).
//
// What a failure costs is kept to the failure:
// - a connection the server dropped (a restart) is replaced, and the batch
//   tried once more on a new one;
// - a row the database refuses is found by halving the batch, so one bad
//   tracker costs a few extra statements, not one per report of everyone;
// - when the database itself refuses (locked, full, read-only, gone), the
//   batch and every report waiting behind it fail at once: each would wait
//   out the same refusal, and an unanswered tracker sends its report again.
// Every failure is told to the failure listener with the database's text.
//
// The hand-over does not block the business worker while fewer than
// kMaxWaitingReports wait; beyond that it waits, so that overload stops the
// reading of connections (and TCP slows the trackers down) instead of
// growing the queue without bound.
//
// Thread contract: Submit from any number of threads at once. Continuations
// and the failure listener run on the committer's own thread, one at a time.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "protocol/position_report.h"
#include "store/position_log.h"

namespace norvane {

class ReportCommitter {
 public:
  static constexpr size_t kMaxBatchReports = 4000;
  static constexpr size_t kMaxWaitingReports = 4 * kMaxBatchReports;
  // Called with true once the report is committed, false when storing it failed.
  using Continuation = std::function<void(bool committed)>;
  // Reports that could not be stored, and why (the database's text, on one line).
  using FailureListener = std::function<void(size_t reports, const std::string& error)>;

  ReportCommitter(PositionLog& log, FailureListener onFailure);
  // Commits and continues everything already submitted, then stops.
  ~ReportCommitter();
  ReportCommitter(const ReportCommitter&) = delete;
  ReportCommitter& operator=(const ReportCommitter&) = delete;

  void Submit(PositionReport report, Continuation then);

 private:
  struct Batch {
    std::vector<PositionReport> reports;
    std::vector<Continuation> thens;
    std::vector<char> committed;  // per report
    void Take(std::deque<std::pair<PositionReport, Continuation>>& queue, size_t most);
    void Finish();
  };
  void Run();
  // Stores reports [first, first + count) of the batch. Returns the database's
  // refusal that ended the attempt, when the database as a whole refused.
  std::optional<std::string> Store(Batch& batch, size_t first, size_t count, bool mayReconnect);

  PositionLog& log_;
  FailureListener onFailure_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::condition_variable hasRoom_;
  std::deque<std::pair<PositionReport, Continuation>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace norvane
