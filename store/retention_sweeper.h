#pragma once
// Removes the reports that the retention policy (store/retention_policy.h)
// no longer keeps, without making intake or queries wait: rows go in small
// batches, each its own short transaction, with a pause between them in which
// writers take the database. On PostgreSQL a month that every tracker's
// window has left is dropped whole; on SQLite the freed pages are given back
// to the file system a few at a time (incremental vacuum).
//
// Thread contract: Sweep runs on one thread at a time; it takes its own
// connection from the pool for the whole pass.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>

#include "store/connection_pool.h"

namespace norvane {

struct RetentionSweepOptions {
  int64_t batchRows = 500;                 // rows per delete: a few milliseconds of the write lock
  std::chrono::milliseconds pause{20};     // between batches and vacuum steps
  int64_t vacuumPagesPerStep = 256;        // 1 MiB of 4 KiB pages per step
};

struct RetentionSweepResult {
  int64_t rowsDeleted = 0;
  int64_t monthsDropped = 0;
  int64_t bytesReturned = 0;  // SQLite: the file shrank by this much
  // The longest single delete and vacuum step: how long writers waited at
  // most. SQLite's checkpoints of the write-ahead log run as steps of their
  // own, since writers go on while one runs.
  std::chrono::microseconds longestDelete{0};
  std::chrono::microseconds longestVacuumStep{0};
  std::chrono::microseconds longestCheckpoint{0};
  bool stopped = false;       // the pass ended early on request

  bool DidAnything() const { return rowsDeleted > 0 || monthsDropped > 0 || bytesReturned > 0; }
};

// "Retention removed 1200 reports, dropped 2 months, gave back 3.0 MiB; longest delete 2.1 ms,
// vacuum step 4.0 ms, checkpoint 30.2 ms".
std::string RetentionSweepText(const RetentionSweepResult& result);

class RetentionSweeper {
 public:
  explicit RetentionSweeper(ConnectionPool& pool, RetentionSweepOptions options = {});

  // One pass at `now`. `stopRequested` is asked between batches. On
  // PostgreSQL it also makes the coming months' partitions, also when the
  // policy keeps everything. Throws CGOdbcEx.
  RetentionSweepResult Sweep(std::time_t now, const std::function<bool()>& stopRequested = {});

 private:
  ConnectionPool& pool_;
  RetentionSweepOptions options_;
};

}  // namespace norvane
