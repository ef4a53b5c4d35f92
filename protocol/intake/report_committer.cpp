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

bool ReportCommitter::Commit(const PositionReport& report) {
  Pending pending{&report};
  std::unique_lock<std::mutex> hold(lock_);
  if (stopping_) return false;
  queue_.push_back(&pending);
  queued_.notify_one();
  finished_.wait(hold, [&] { return pending.done; });
  return pending.ok;
}

void ReportCommitter::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    queued_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left
    std::vector<Pending*> batch;
    while (!queue_.empty() && batch.size() < kMaxBatchReports) {
      batch.push_back(queue_.front());
      queue_.pop_front();
    }
    hold.unlock();
    Store(batch);
    hold.lock();
    for (Pending* pending : batch) pending->done = true;
    finished_.notify_all();
  }
}

void ReportCommitter::Store(std::vector<Pending*>& batch) {
  std::vector<PositionReport> reports;
  reports.reserve(batch.size());
  for (const Pending* pending : batch) reports.push_back(*pending->report);
  try {
    log_.InsertBatch(reports);
    for (Pending* pending : batch) pending->ok = true;
    return;
  } catch (...) {
  }
  if (batch.size() == 1) return;
  for (Pending* pending : batch) {
    try {
      log_.Insert(*pending->report);
      pending->ok = true;
    } catch (...) {
      pending->ok = false;
    }
  }
}

}  // namespace norvane
