#include "protocol/intake/report_committer.h"

#include <vector>

namespace norvane {

ReportCommitter::ReportCommitter(PositionLog& log) : log_(log), thread_([this] { Run(); }) {}

ReportCommitter::~ReportCommitter() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  queued_.notify_all();
  thread_.join();
}

void ReportCommitter::Submit(PositionReport report, Continuation then) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back({std::move(report), std::move(then)});
  }
  queued_.notify_one();
}

void ReportCommitter::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    queued_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left
    std::vector<Pending> batch;
    while (!queue_.empty() && batch.size() < kMaxBatchReports) {
      batch.push_back(std::move(queue_.front()));
      queue_.pop_front();
    }
    hold.unlock();
    Store(batch);
    for (Pending& pending : batch) pending.then(pending.ok);
    hold.lock();
  }
}

void ReportCommitter::Store(std::vector<Pending>& batch) {
  std::vector<PositionReport> reports;
  reports.reserve(batch.size());
  for (const Pending& pending : batch) reports.push_back(pending.report);
  try {
    log_.InsertBatch(reports);
    for (Pending& pending : batch) pending.ok = true;
    return;
  } catch (...) {
  }
  if (batch.size() == 1) return;
  for (Pending& pending : batch) {
    try {
      log_.Insert(pending.report);
      pending.ok = true;
    } catch (...) {
      pending.ok = false;
    }
  }
}

}  // namespace norvane
