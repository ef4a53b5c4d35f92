/*
 * One pass loads the policy, picks the tables that may hold expired rows, deletes those rows
 * tracker by tracker and, on SQLite, then returns the freed pages. Pass holds the state of a
 * single Sweep call: its steps add to one result, whose stopped flag ends the loops. Deleting and
 * vacuuming share a rhythm of timed step, checkpoint, pause and stop question. Vacuuming comes
 * last because it feeds on the pages the deletes freed.
 */
#include "store/retention_sweeper.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store/gpslog_imeis.h"
#include "store/gpslog_partitions.h"
#include "store/odbc_statement.h"
#include "store/query_value.h"
#include "store/retention_policy.h"

namespace norvane {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr const char* kIncrementalVacuum = "2";

// The delete of one batch of a tracker's expired rows in `table`. PostgreSQL
// finds rows by ctid, which is only unique within one partition: the
// statement names the partition, never the partitioned table.
std::string BatchDeleteText(const std::string& table, bool postgres) {
  // The placeholders are bound in the order IMEI, cutoff, batch size. The limit sits in the inner
  // select because PostgreSQL's delete takes none.
  const std::string expired = " from " + table + " where imei = ? and receive_time_long < ? limit ?";
  if (postgres) return "delete from " + table + " where ctid = any(array(select ctid" + expired + "))";
  return "delete from " + table + " where rowid in (select rowid" + expired + ")";
}

// Days of the longest window and of the shortest finite one.
struct PolicyReach {
  int64_t longestDays = 0;
  int64_t shortestDays = 0;
};

PolicyReach ReachOf(const RetentionPolicy& policy) {
  // A window of 0 is left out of both figures unless nothing finite exists. Default 30 with
  // overrides 0 and 7 gives longest 30 and shortest 7; default 0 with override 7 gives 7 and 7.
  PolicyReach reach{policy.days, policy.days};
  for (const auto& [imei, days] : policy.trackers) {
    reach.longestDays = std::max(reach.longestDays, days);
    if (days > 0) reach.shortestDays = reach.shortestDays == 0 ? days : std::min(reach.shortestDays, days);
  }
  return reach;
}

class Pass {
 public:
  Pass(OdbcConnection& connection, const RetentionSweepOptions& options, std::time_t now,
       const std::function<bool()>& stopRequested)
      : connection_(connection), options_(options), now_(now), stopRequested_(stopRequested),
        postgres_(connection.IsPostgreSql()) {}

  RetentionSweepResult Run() {
    if (postgres_) MakeComingMonths();
    const RetentionPolicy policy = LoadRetentionPolicy(connection_);
    const PolicyReach reach = ReachOf(policy);
    if (reach.shortestDays == 0) return result_;  // every tracker keeps everything
    // The shortest window has the most recent cutoff, so no tracker has expired rows received at
    // or after this time.
    const int64_t earliestCutoff = now_ - reach.shortestDays * kSecondsPerDay;
    std::vector<std::string> tables = {"gpslog"};
    if (postgres_) tables = PartitionsToSweep(policy, reach, earliestCutoff);
    // The pass checkpoints after each step itself (CheckpointStep): a commit that
    // checkpoints by itself would hide how long the write lock was held.
    if (!postgres_) connection_.CreateStatement()->Execute("pragma wal_autocheckpoint = 0");
    for (const std::string& table : tables) {
      DeleteExpiredRows(table, policy);
      if (result_.stopped) break;
    }
    if (!postgres_ && !result_.stopped) ReturnFreePages();
    // Back to SQLite's default: the setting belongs to the connection, which the pool hands on
    // after the pass.
    if (!postgres_) connection_.CreateStatement()->Execute("pragma wal_autocheckpoint = 1000");
    return result_;
  }

 private:
  void MakeComingMonths() {
    connection_.BeginTransaction();  // an exception leaves it open: the pooled connection rolls back
    // EnsureSchema takes the same lock, so making months and changing the layout take turns across
    // programs. It lasts until the commit.
    connection_.CreateStatement()->Execute("lock table schema_version in exclusive mode");
    EnsureGpslogMonths(connection_, now_);
    connection_.Commit();
  }

  // Drops the months every window has left; the rest that may hold expired rows are swept row by row.
  std::vector<std::string> PartitionsToSweep(const RetentionPolicy& policy, const PolicyReach& reach,
                                             int64_t earliestCutoff) {
    const int64_t everyWindowLeft = now_ - reach.longestDays * kSecondsPerDay;
    std::vector<std::string> tables;
    for (const GpslogPartition& partition : GpslogPartitions(connection_)) {
      // longestDays passes over windows of 0, so it bounds all windows only once
      // KeepsAnythingForEver is false. A partition without an upper end is not dropped, and one
      // whose drop returns false goes on to the row sweep.
      if (!policy.KeepsAnythingForEver() && partition.to && *partition.to <= everyWindowLeft &&
          DropGpslogPartition(connection_, partition)) {
        ++result_.monthsDropped;
        continue;
      }
      // A partition without a lower end may hold rows of any age, so it is swept each time.
      if (!partition.from || *partition.from < earliestCutoff) tables.push_back(partition.table);
    }
    return tables;
  }

  void DeleteExpiredRows(const std::string& table, const RetentionPolicy& policy) {
    std::unique_ptr<OdbcStatement> batch = connection_.CreateStatement();
    batch->Prepare(BatchDeleteText(table, postgres_));
    ForEachLoggedImei(connection_, table, [&](const std::string& imei) {
      const std::optional<int64_t> cutoff = policy.CutoffOf(imei, now_);
      // Returning only moves on to the next IMEI, so after a stop the remaining ones pass through
      // here without a delete.
      if (!cutoff || result_.stopped) return;
      for (;;) {
        Timed(result_.longestDelete, [&] { batch->ExecutePrepared({imei, *cutoff, options_.batchRows}); });
        // A negative count, which ODBC drivers give when the number is unknown, is taken as 0 and
        // ends this tracker's loop.
        const int64_t deleted = std::max<long long>(batch->AffectedRows(), 0);
        CheckpointStep();
        result_.rowsDeleted += deleted;
        // A short batch means nothing is left: 1200 rows go as 500, 500 and 200, while 1000 rows
        // need a third delete that finds none.
        if (deleted < options_.batchRows) return;
        if (PauseOrStop()) return;
      }
    });
  }

  void ReturnFreePages() {
    // In any other mode incremental_vacuum frees nothing, so the file keeps its size and its free
    // pages are reused.
    if (QueryValue(connection_, "pragma auto_vacuum") != kIncrementalVacuum) return;
    const int64_t pageSize = QueryNumber(connection_, "pragma page_size");
    for (int64_t free = QueryNumber(connection_, "pragma freelist_count"); free > 0;) {
      // Each row of the pragma's result is one page moved: it runs as far as it is read.
      Timed(result_.longestVacuumStep, [&] {
        QueryValue(connection_, "pragma incremental_vacuum(" + std::to_string(options_.vacuumPagesPerStep) + ")");
      });
      CheckpointStep();
      const int64_t left = QueryNumber(connection_, "pragma freelist_count");
      // With 600 free pages and 256 a step, the list goes 600, 344, 88, 0; at 4096 bytes a page
      // the first step returns 1048576 bytes.
      result_.bytesReturned += (free - left) * pageSize;
      // Ends the loop when a step gains nothing, for instance because another program frees pages
      // as fast as they are returned.
      if (left >= free || PauseOrStop()) return;
      free = left;
    }
  }

  template <typename Step>
  static void Timed(std::chrono::microseconds& longest, Step&& step) {
    // The steady clock keeps a change of the system time out of the measurement. A step that
    // throws leaves the longest time as it was.
    const auto start = std::chrono::steady_clock::now();
    step();
    longest = std::max(longest,
                       std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
  }

  // Passive: it copies what no reader still needs and never makes a writer wait.
  void CheckpointStep() {
    if (postgres_) return;
    Timed(result_.longestCheckpoint, [&] { QueryValue(connection_, "pragma wal_checkpoint(passive)"); });
  }

  bool PauseOrStop() {
    // Sleeps before asking, so writers get their gap after each full batch. An empty
    // stopRequested_ never stops the pass.
    std::this_thread::sleep_for(options_.pause);
    result_.stopped = stopRequested_ && stopRequested_();
    return result_.stopped;
  }

  OdbcConnection& connection_;
  // options_ and stopRequested_ refer to what Sweep was given, so a Pass must not outlive that
  // call.
  const RetentionSweepOptions& options_;
  const int64_t now_;
  const std::function<bool()>& stopRequested_;
  const bool postgres_;
  RetentionSweepResult result_;
};

}  // namespace

std::string RetentionSweepText(const RetentionSweepResult& result) {
  char returned[32];
  std::snprintf(returned, sizeof returned, "%.1f MiB", static_cast<double>(result.bytesReturned) / (1024.0 * 1024.0));
  const auto milliseconds = [](std::chrono::microseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(time.count()) / 1000.0);
    return std::string(text);
  };
  std::string text = "Retention removed " + std::to_string(result.rowsDeleted) + " reports";
  if (result.monthsDropped > 0) text += ", dropped " + std::to_string(result.monthsDropped) + " months";
  if (result.bytesReturned > 0) text += ", gave back " + std::string(returned);
  text += "; longest delete " + milliseconds(result.longestDelete);
  if (result.bytesReturned > 0) text += ", vacuum step " + milliseconds(result.longestVacuumStep);
  // Stays zero on PostgreSQL, where CheckpointStep returns at once, and is then left out of the
  // line.
  if (result.longestCheckpoint.count() > 0) text += ", checkpoint " + milliseconds(result.longestCheckpoint);
  return result.stopped ? text + " (stopped; the rest follows on the next pass)" : text;
}

RetentionSweeper::RetentionSweeper(ConnectionPool& pool, RetentionSweepOptions options)
    : pool_(pool), options_(options) {}

RetentionSweepResult RetentionSweeper::Sweep(std::time_t now, const std::function<bool()>& stopRequested) {
  PooledConnection connection = pool_.Acquire();
  // A new Pass each time starts its counts at zero and reads the policy afresh, so a changed
  // setting applies from the next pass.
  return Pass(*connection, options_, now, stopRequested).Run();
}

}  // namespace norvane
