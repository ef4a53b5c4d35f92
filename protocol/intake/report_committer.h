#pragma once
// Group commit of reports: reports handed over while a commit runs are
// committed together in the next transaction, and each report's continuation
// runs only after its own report was committed (or failed). A batch that fails
// is retried one report at a time, so only a report that truly cannot be
// stored is refused.
//
// The hand-over does not block the business worker: with at most ten workers,
// waiting workers would cap a batch at ten reports and the service at a few
// thousand reports a second.
//
// Thread contract: Submit from any number of threads at once. Continuations run
// on the committer's own thread, in submission order, one at a time.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "protocol/position_report.h"
#include "store/position_log.h"

namespace norvane {

class ReportCommitter {
 public:
  static constexpr size_t kMaxBatchReports = 4000;
  // Called with true once the report is committed, false when storing it failed.
  using Continuation = std::function<void(bool committed)>;

  explicit ReportCommitter(PositionLog& log);
  // Commits and continues everything already submitted, then stops.
  ~ReportCommitter();
  ReportCommitter(const ReportCommitter&) = delete;
  ReportCommitter& operator=(const ReportCommitter&) = delete;

  void Submit(PositionReport report, Continuation then);

 private:
  struct Pending {
    PositionReport report;
    Continuation then;
    bool ok = false;
  };
  void Run();
  void Store(std::vector<Pending>& batch);

  PositionLog& log_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::deque<Pending> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace norvane
