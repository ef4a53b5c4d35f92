/*
 * Submit puts reports in a queue and one thread stores them in batches, holding lock_ only while
 * it touches the queue. Store marks each committed report and returns a text only when the rest of
 * the attempt is pointless. The batch's continuations then run with their own report's mark.
 */
#include "protocol/intake/report_committer.h"

#include <exception>
#include <utility>

#include "store/odbc_failure.h"

namespace norvane {

// The three vectors grow together, so one index means the same report in each. `most` limits the
// batch's total size, not the number added.
void ReportCommitter::Batch::Take(std::deque<std::pair<PositionReport, Continuation>>& queue, size_t most) {
  while (!queue.empty() && reports.size() < most) {
    reports.push_back(std::move(queue.front().first));
    thens.push_back(std::move(queue.front().second));
    committed.push_back(0);
    queue.pop_front();
  }
}

void ReportCommitter::Batch::Finish() {
  for (size_t i = 0; i < thens.size(); ++i) thens[i](committed[i] != 0);
}

// thread_ is declared last, so the queue, lock and conditions exist before Run starts using them.
ReportCommitter::ReportCommitter(PositionLog& log, FailureListener onFailure)
    : log_(log), onFailure_(std::move(onFailure)), thread_([this] { Run(); }) {}

ReportCommitter::~ReportCommitter() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Set under the lock so that a thread about to wait cannot miss it.
    stopping_ = true;
  }
  queued_.notify_all();
  hasRoom_.notify_all();
  thread_.join();
}

void ReportCommitter::Submit(PositionReport report, Continuation then) {
  {
    std::unique_lock<std::mutex> hold(lock_);
    // Stopping lifts the limit, so a blocked caller is let through.
    hasRoom_.wait(hold, [this] { return stopping_ || queue_.size() < kMaxWaitingReports; });
    queue_.emplace_back(std::move(report), std::move(then));
  }
  queued_.notify_one();
}

void ReportCommitter::Run() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    queued_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
    // An empty queue is tested after the wait, so stopping still stores what was queued.
    if (queue_.empty()) return;  // stopping, nothing left
    Batch batch;
    batch.Take(queue_, kMaxBatchReports);
    hold.unlock();
    // One batch can free many places, so all blocked callers are woken.
    hasRoom_.notify_all();
    if (const std::optional<std::string> refusal = Store(batch, 0, batch.reports.size(), true)) {
      // Everything waiting now would meet the same refusal.
      hold.lock();
      // The limit counts what the batch already holds: 4000 taken and 500 waiting gives 4500,
      // enough for the whole queue. The added reports are never tried and keep the mark 0.
      batch.Take(queue_, queue_.size() + batch.reports.size());
      hold.unlock();
      hasRoom_.notify_all();
      size_t failed = 0;
      // Halves stored before the refusal keep their mark and are not counted.
      for (const char committed : batch.committed) failed += committed ? 0 : 1;
      onFailure_(failed, *refusal);
    }
    batch.Finish();
    hold.lock();
  }
}

std::optional<std::string> ReportCommitter::Store(Batch& batch, size_t first, size_t count, bool mayReconnect) {
  const std::span<const PositionReport> reports(batch.reports.data() + first, count);
  try {
    log_.InsertBatch(reports);
    // Marked only once the insert has returned. Retrying and halving rely on a failed insert
    // leaving no rows behind.
    for (size_t i = first; i < first + count; ++i) batch.committed[i] = 1;
    return std::nullopt;
  } catch (const CGOdbcEx& error) {
    switch (ClassifyOdbcFailure(error)) {
      case OdbcFailureKind::kConnectionLost:
        if (!mayReconnect) return OdbcFailureLine(error);
        // Idle connections of the same server are as dead as the one that failed.
        log_.DropIdleConnections();
        // Passing false allows one retry; a second loss is returned as a refusal.
        return Store(batch, first, count, false);
      case OdbcFailureKind::kRowRefused:
        // A single bad row is told at once and is no refusal, so the other halves carry on.
        if (count == 1) {
          onFailure_(1, OdbcFailureLine(error));
          return std::nullopt;
        }
        // Five reports split into 2 and 3, so an odd count loses none. A refusal in the first half
        // skips the second.
        if (auto refusal = Store(batch, first, count / 2, mayReconnect)) return refusal;
        return Store(batch, first + count / 2, count - count / 2, mayReconnect);
      case OdbcFailureKind::kDatabaseRefused:
        return OdbcFailureLine(error);
    }
    return OdbcFailureLine(error);
  } catch (const std::exception& error) {
    // Any other exception counts as a refusal and fails the waiting reports too.
    return std::string(error.what());
  }
}

}  // namespace norvane
