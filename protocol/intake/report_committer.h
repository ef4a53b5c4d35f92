#pragma once
// Group commit of reports: each business worker hands over its report and waits
// until it is committed; reports that arrive while a commit runs are committed
// together in the next transaction. A batch that fails is retried one report at
// a time, so only the report that truly cannot be stored is refused.
//
// Thread contract: Commit from any number of threads at once; the object's
// own thread talks to the database.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "protocol/position_report.h"
#include "store/position_log.h"

namespace norvane {

class ReportCommitter {
 public:
  static constexpr size_t kMaxBatchReports = 2000;

  explicit ReportCommitter(PositionLog& log);
  ~ReportCommitter();
  ReportCommitter(const ReportCommitter&) = delete;
  ReportCommitter& operator=(const ReportCommitter&) = delete;

  // True once the report is committed; false when storing it failed.
  bool Commit(const PositionReport& report);

 private:
  struct Pending {
    const PositionReport* report;
    bool done = false;
    bool ok = false;
  };
  void Run();
  void Store(std::vector<Pending*>& batch);

  PositionLog& log_;
  std::mutex lock_;
  std::condition_variable queued_;
  std::condition_variable finished_;
  std::deque<Pending*> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace norvane
