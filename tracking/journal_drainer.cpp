#include "tracking/journal_drainer.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/named_thread.h"
#include "store/journal_progress.h"
#include "store/odbc_failure.h"

namespace norvane {
namespace {
constexpr std::chrono::milliseconds kReadWait{500};
constexpr std::chrono::seconds kBacklogPublishPeriod{1};
}  // namespace

std::string JournalBacklogText(uint64_t reports, int64_t oldestReceiveTime, int64_t now) {
  // An unknown time or a clock set back gives 0: oldest 1000 and now 1035 give 35 s, now 990 gives
  // 0 s.
  const int64_t age = oldestReceiveTime > 0 && now > oldestReceiveTime ? now - oldestReceiveTime : 0;
  return std::to_string(reports) + (reports == 1 ? " report waits" : " reports wait") +
         " for the database, the oldest for " + std::to_string(age) + " s";
}

JournalDrainer::JournalDrainer(ReportJournal& journal, PositionLog& log, Listeners listeners)
    : journal_(journal),
      log_(log),
      listeners_(std::move(listeners)),
      thread_(NamedThread("nv-drainer", [this] { Run(); })) {}

JournalDrainer::~JournalDrainer() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  // The thread may be waiting inside the journal's ReadAfter rather than on wake_, so both are
  // woken.
  journal_.WakeReaders();
  thread_.join();
}

bool JournalDrainer::Pause(std::chrono::milliseconds pause) {
  std::unique_lock<std::mutex> hold(lock_);
  // True when the whole pause passed, false as soon as a stop is asked for.
  return !wake_.wait_for(hold, pause, [this] { return stopping_; });
}

void JournalDrainer::Run() {
  bool knowStored = false;
  std::optional<std::chrono::steady_clock::time_point> stopBy;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      // A stop first stores what waits, while the database takes it, for a
      // bounded time: a query right after the stop should find it.
      if (stopping_ && !stopBy) stopBy = std::chrono::steady_clock::now() + kFinalDrain;
      if (stopBy && (!knowStored || std::chrono::steady_clock::now() > *stopBy)) return;
    }
    if (!knowStored) {
      // Where the database stands decides which records are new to it.
      try {
        stored_ = std::max(journal_.TakenSequence(), log_.WithConnection([&](OdbcConnection& c) {
                             return ReadJournalProgress(c, journal_.Id());
                           }));
        knowStored = true;
        journal_.Trim(stored_);
      } catch (const CGOdbcEx& error) {
        TellRefusal(OdbcFailureLine(error));
        if (!Pause(kRetryPause)) return;
        continue;
      }
    }
    Batch batch;
    const auto began = std::chrono::steady_clock::now();
    batch.records = journal_.ReadAfter(stored_, kMaxBatchReports, stopBy ? std::chrono::milliseconds(0) : kReadWait);
    if (batch.records.empty()) {
      Publish({}, false);
      if (stopBy) return;
      continue;
    }
    Publish({journal_.DurableSequence() - stored_, batch.records.front().report.receiveTimeLong}, false);
    batch.reports.reserve(batch.records.size());
    for (const JournalRecord& record : batch.records) batch.reports.push_back(&record.report);
    if (const std::optional<std::string> refusal = Store(batch, 0, batch.reports.size(), true)) {
      TellRefusal(*refusal);
      if (!Pause(kRetryPause)) return;
      continue;
    }
    lastRefusal_.clear();
    journal_.Trim(stored_);
    if (stopBy) continue;
    if (batch.reports.size() < kGatherBelowReports) {
      Pause(kGatherPause);
    } else {
      const auto gathered = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
      if (gathered < kBusyGatherPeriod)
        journal_.WaitForRecords(stored_, kMaxBatchReports, kBusyGatherPeriod - gathered, kBusyGatherQuiet);
    }
  }
}

std::optional<std::string> JournalDrainer::Store(const Batch& batch, size_t first, size_t count, bool mayReconnect) {
  const uint64_t last = batch.records[first + count - 1].sequence;
  try {
    log_.InsertBatch(GpslogRows(batch.reports).subspan(first, count), JournalMark{journal_.Id(), last});
    // Reached only when the insert did not throw.
    stored_ = last;
    return std::nullopt;
  } catch (const CGOdbcEx& error) {
    switch (ClassifyOdbcFailure(error)) {
      case OdbcFailureKind::kConnectionLost:
        if (!mayReconnect) return OdbcFailureLine(error);
        // Idle connections of the same server are as dead as the one that failed.
        log_.DropIdleConnections();
        return Store(batch, first, count, false);
      case OdbcFailureKind::kRowRefused:
        if (count == 1) {
          listeners_.rowRefused(OdbcFailureLine(error));
          stored_ = last;  // passed over: it would hold up every report behind it
          return std::nullopt;
        }
        // Halving finds the bad row: if the sixth of eight is refused, the first four go in, then
        // the fifth, the sixth is passed over, and the last two follow. The first half must
        // succeed before the second is tried, or the mark would pass records not stored.
        if (auto refusal = Store(batch, first, count / 2, mayReconnect)) return refusal;
        return Store(batch, first + count / 2, count - count / 2, mayReconnect);
      case OdbcFailureKind::kDatabaseRefused:
        break;
    }
    return OdbcFailureLine(error);
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

void JournalDrainer::Publish(const JournalBacklog& backlog, bool force) {
  const auto now = std::chrono::steady_clock::now();
  // An emptied backlog is published at once, so that an old count does not linger for the rest of
  // the period.
  const bool emptied = backlog.reports == 0 && published_.reports != 0;
  if (backlog == published_ || (!force && !emptied && now - publishedAt_ < kBacklogPublishPeriod)) return;
  published_ = backlog;
  publishedAt_ = now;
  listeners_.backlog(backlog);
}

void JournalDrainer::TellRefusal(const std::string& error) {
  const auto now = std::chrono::steady_clock::now();
  // The same error is told again only after kRefusalRepeat. Run clears lastRefusal_ after a stored
  // batch, so a new outage with the same text is told at once.
  if (error == lastRefusal_ && now - refusalToldAt_ < kRefusalRepeat) return;
  lastRefusal_ = error;
  refusalToldAt_ = now;
  const uint64_t durable = journal_.DurableSequence();
  // The comparison keeps the unsigned difference from wrapping when stored_ is ahead.
  listeners_.databaseRefused(durable > stored_ ? durable - stored_ : 0, error);
}

}  // namespace norvane
