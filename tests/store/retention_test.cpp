// Retention against real databases: which rows go (global window, a
// tracker's own, "for ever"), batches and stopping, whole months dropped on
// PostgreSQL, and a SQLite file that shrinks afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/gpslog_partitions.h"
#include "store/odbc_statement.h"
#include "store/position_log.h"
#include "store/retention_policy.h"
#include "store/retention_service.h"
#include "store/retention_sweeper.h"
#include "tests/store/backend_test.h"
#include "tests/store/older_gpslog.h"

namespace norvane::test {
namespace {

constexpr int64_t kDay = 86400;
constexpr std::time_t kNow = 1780000000;  // 2026-05-28 UTC
constexpr const char* kFleet = "356000000000001";       // follows the global window
constexpr const char* kShortWindow = "356000000000002";  // its own, shorter window
constexpr const char* kForever = "356000000000003";      // keeps everything

// Receive and GPS time are set to the same value, while the date text stays fixed however old the
// report is. OldestOf reads receive_time_long, so that column is the age these tests go by.
PositionReport ReportAt(const std::string& imei, int64_t receiveTime, size_t statusBytes = 8) {
  PositionReport report;
  report.imei = imei;
  report.receiveTimeLong = receiveTime;
  report.gpsTimeLong = receiveTime;
  report.gpsDate = "2026/05/28";
  report.messageStatus = std::to_string(receiveTime) + std::string(statusBytes, 'x');  // also keeps report keys apart
  return report;
}

// `count` reports of `imei`, one every `step` seconds, the newest `newestAge` seconds before kNow.
std::vector<PositionReport> Reports(const std::string& imei, int count, int64_t step, int64_t newestAge = 0,
                                    size_t statusBytes = 8) {
  std::vector<PositionReport> reports;
  // The newest report comes first and each next one is `step` seconds older: 80 reports with a
  // step of half a day have ages 0, 0.5, up to 39.5 days.
  for (int i = 0; i < count; ++i) reports.push_back(ReportAt(imei, kNow - newestAge - i * step, statusBytes));
  return reports;
}

class RetentionTest : public BackendTest {
 protected:
  // No rows, or an empty first value, gives 0. An OldestOf of 0 lies far before any window's edge,
  // so an EXPECT_GE on it fails rather than passing for a tracker whose rows are gone.
  int64_t Number(const std::string& sql) {
    PooledConnection connection = pool().Acquire();
    std::unique_ptr<OdbcStatement> statement = connection->CreateStatement();
    statement->Execute(sql);
    const std::vector<std::string> values = statement->FirstColumnValues();
    return values.empty() || values.front().empty() ? 0 : std::stoll(values.front());
  }
  int64_t RowsOf(const std::string& imei) { return Number("select count(*) from gpslog where imei = '" + imei + "'"); }
  int64_t OldestOf(const std::string& imei) {
    return Number("select min(receive_time_long) from gpslog where imei = '" + imei + "'");
  }
  // Writes just the trackers named in the map. An override saved by an earlier call stays in force
  // until it is saved again or removed with std::nullopt.
  void SetPolicy(int64_t days, const std::map<std::string, int64_t>& trackers) {
    PooledConnection connection = pool().Acquire();
    SaveRetentionDays(*connection, days);
    for (const auto& [imei, keep] : trackers) SaveTrackerRetentionDays(*connection, imei, keep);
  }
  // Each call builds a new sweeper, so the database alone carries state from one pass to the next.
  // The time is the fixed kNow, not the clock, which keeps the expected counts exact, and the
  // pause is zeroed so that many small batches do not slow the test.
  RetentionSweepResult Sweep(RetentionSweepOptions options = {}, const std::function<bool()>& stop = {}) {
    options.pause = std::chrono::milliseconds(0);
    return RetentionSweeper(pool(), options).Sweep(kNow, stop);
  }
};

// Ages run from 0 to 39.5 days in half days. A report exactly as old as its window stays: 30 days
// keeps ages 0 to 30, which is 61 rows, and removes 19; 7 days keeps 15 and removes 65.
TEST_P(RetentionTest, EachTrackerKeepsItsOwnWindow) {
  PositionLog log(pool());
  // 40 days of one report every 12 hours, per tracker.
  for (const char* imei : {kFleet, kShortWindow, kForever}) log.InsertBatch(Reports(imei, 80, kDay / 2));
  SetPolicy(30, {{kShortWindow, 7}, {kForever, 0}});

  std::map<std::string, int64_t> expired;
  pool().Acquire()->BeginTransaction();  // a pooled connection in any state must not matter to the count
  {
    PooledConnection connection = pool().Acquire();
    expired = CountExpiredRows(*connection, LoadRetentionPolicy(*connection), kNow);
  }
  // The tracker with a window of 0 has no entry at all, not an entry with a count of 0.
  const std::map<std::string, int64_t> expected = {{kFleet, 19}, {kShortWindow, 65}};
  EXPECT_EQ(expired, expected);

  RetentionSweepOptions smallBatches;
  // The 19 expired rows go as 7 + 7 + 5, and the 65 as nine batches of 7 and one of 2. A loop that
  // stopped before its partly full batch would leave rows behind.
  smallBatches.batchRows = 7;  // many batches per tracker, the last one partly full
  const RetentionSweepResult result = Sweep(smallBatches);
  EXPECT_EQ(result.rowsDeleted, 84);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(RowsOf(kFleet), 61);
  EXPECT_GE(OldestOf(kFleet), kNow - 30 * kDay);
  EXPECT_EQ(RowsOf(kShortWindow), 15);
  EXPECT_GE(OldestOf(kShortWindow), kNow - 7 * kDay);
  EXPECT_EQ(RowsOf(kForever), 80);

  EXPECT_EQ(Sweep().rowsDeleted, 0) << "a second pass finds nothing more";
  log.Insert(ReportAt(kFleet, kNow + 1));  // intake goes on after a pass
  EXPECT_EQ(RowsOf(kFleet), 62);
}

// The 50 reports lie 30 days apart, so the oldest is 1470 days old. With no window set, even that
// one must stay.
TEST_P(RetentionTest, NothingGoesUntilAWindowIsSet) {
  PositionLog log(pool());
  log.InsertBatch(Reports(kFleet, 50, 30 * kDay));  // four years
  const RetentionSweepResult untouched = Sweep();
  EXPECT_FALSE(untouched.DidAnything());
  EXPECT_EQ(RowsOf(kFleet), 50);

  // The global window of 0 means no limit, yet the tracker's own 365 days still apply: ages 0 to
  // 360 days stay, which is 13 rows, and the older 37 go.
  SetPolicy(0, {{kFleet, 365}});  // only a tracker's own window removes anything
  EXPECT_GT(Sweep().rowsDeleted, 0);
  EXPECT_GE(OldestOf(kFleet), kNow - 365 * kDay);

  // Saving the global 0 leaves the 365 day override where it is. The std::nullopt below is what
  // removes it, which differs from saving 0, a window of its own that keeps everything.
  SetPolicy(0, {});
  PooledConnection connection = pool().Acquire();
  SaveTrackerRetentionDays(*connection, kFleet, std::nullopt);
  EXPECT_TRUE(LoadRetentionPolicy(*connection).trackers.empty()) << "an override can be removed again";
}

// All 100 reports are 10 to 109 days old, so a window of one day expires every one of them, in ten
// batches of 10.
TEST_P(RetentionTest, AStopRequestEndsThePassBetweenBatches) {
  PositionLog log(pool());
  log.InsertBatch(Reports(kFleet, 100, kDay, 10 * kDay));
  SetPolicy(1, {});
  RetentionSweepOptions options;
  options.batchRows = 10;
  int asked = 0;
  // The third question is answered with yes. Exactly 30 rows gone means the question comes after a
  // batch: asked before each one, the third yes would have left just 20 removed.
  const RetentionSweepResult first = Sweep(options, [&] { return ++asked >= 3; });
  EXPECT_TRUE(first.stopped);
  EXPECT_EQ(first.rowsDeleted, 30);
  EXPECT_EQ(Sweep(options).rowsDeleted, 70) << "the next pass takes the rest";
}

// Blanks around the number are accepted, but a sign, a fraction, other text, nothing at all, or a
// value above 36525 is refused. The twenty-digit case does not fit in int64_t and must end in the
// same std::invalid_argument, not in an overflow or another exception type.
TEST_P(RetentionTest, BadRetentionTextIsRefusedNamingTheSetting) {
  struct Case {
    const char* text;
    std::optional<int64_t> days;
  };
  for (const Case& c : {Case{"0", 0}, Case{"30", 30}, Case{" 7 ", 7}, Case{"36525", 36525}, Case{"-5", {}},
                        Case{"abc", {}}, Case{"", {}}, Case{"1.5", {}}, Case{"36526", {}}, Case{"99999999999999999999", {}},
                        Case{"+3", {}}}) {
    SCOPED_TRACE(c.text);
    if (c.days) {
      EXPECT_EQ(ParseRetentionDays(c.text), *c.days);
      continue;
    }
    try {
      ParseRetentionDays(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(kRetentionSettingName), std::string::npos) << error.what();
    }
  }
  // A value some other program stored badly keeps history rather than removing it.
  database().Run("insert into store_settings (name, value) values ('retention_days', '-3')");
  PooledConnection connection = pool().Acquire();
  EXPECT_EQ(LoadRetentionPolicy(*connection).days, 0);
}

// The lines a RetentionService logs, from its thread.
class LogLines {
 public:
  std::function<void(const std::string&)> Sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
  }
  // Waits (a minute at most, for slow sanitizer runs) for a line containing `part`.
  bool WaitFor(const std::string& part) {
    for (int i = 0; i < 6000; ++i) {
      {
        std::lock_guard lock(mutex_);
        for (const std::string& line : lines_) {
          if (line.find(part) != std::string::npos) return true;
        }
      }
      // The sleep lies outside the lock's block, so the service can add lines while the test
      // waits. 6000 rounds of 10 ms make the minute.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_P(RetentionTest, TheServiceSweepsInTheBackgroundAndReportsFailures) {
  PositionLog(pool()).InsertBatch(Reports(kFleet, 100, kDay, 400 * kDay));  // all older than a year
  SetPolicy(365, {});
  RetentionServiceOptions options;
  options.firstPass = std::chrono::milliseconds(0);
  options.interval = std::chrono::hours(1);  // one pass, then waiting: destruction must not wait it out
  {
    // Declared before the service so that it is destroyed after it: the service may still log
    // while it shuts down.
    LogLines log;
    RetentionService service(database().source(), log.Sink(), options);
    EXPECT_TRUE(log.WaitFor("Retention removed 100 reports"));
  }
  EXPECT_EQ(RowsOf(kFleet), 0);

  LogLines failures;
  {
    // No such data source exists, so the pass fails when it connects. The 60 minutes in the
    // expected line are the one hour interval from the options.
    RetentionService unreachable(DataSource{"NoSuchNorvaneDsn", "", ""}, failures.Sink(), options);
    EXPECT_TRUE(failures.WaitFor("Retention pass failed, next try in 60 min"));
  }
}

NORVANE_ON_BOTH_BACKENDS(RetentionTest);

// A suite of its own, so that the tests below can be instantiated for one backend without the
// RetentionTest cases running again.
class PostgresRetentionTest : public RetentionTest {};

// A log made before partitioning, moved into months, then swept.
TEST_P(PostgresRetentionTest, AnOlderLogIsPartitionedAndMonthsEveryWindowLeftAreDropped) {
  // The test database starts with the current layout, so its table is replaced by the older one,
  // with the unique index that keeps a resent report from being stored twice.
  database().Run("drop table gpslog");
  database().Run(GpslogBeforePartitions());
  database().Run("create unique index gpslog_imei_report_key on gpslog (imei, report_key)");
  PositionLog log(pool());
  const std::vector<PositionReport> fleet = Reports(kFleet, 200, kDay);  // 2025-11-10 .. kNow
  log.InsertBatch(fleet);
  log.InsertBatch(Reports(kShortWindow, 200, kDay));
  // No month partition covers this time, so the row ends up in gpslog_default. That partition
  // stays, and its old rows have to be deleted singly.
  log.Insert(ReportAt(kFleet, 100));  // 1970: a clock far off

  PooledConnection connection = pool().Acquire();
  connection->BeginTransaction();
  PartitionGpslog(*connection, kNow);
  // RowsOf counts over another pooled connection, which sees the partitioned table only after this
  // commit.
  connection->Commit();
  ASSERT_TRUE(IsGpslogPartitioned(*connection));
  EXPECT_EQ(RowsOf(kFleet), 201);
  std::vector<std::string> months;
  for (const GpslogPartition& partition : GpslogPartitions(*connection)) months.push_back(partition.table);
  // One partition for each month from the oldest regular report to kNow's month, May 2026, then
  // two months ahead for reports still to come, and the default one.
  const std::vector<std::string> expected = {"gpslog_default",   "gpslog_y2025m11", "gpslog_y2025m12",
                                             "gpslog_y2026m01", "gpslog_y2026m02", "gpslog_y2026m03",
                                             "gpslog_y2026m04", "gpslog_y2026m05", "gpslog_y2026m06",
                                             "gpslog_y2026m07"};
  EXPECT_EQ(months, expected);
  log.Insert(fleet[5]);
  EXPECT_EQ(RowsOf(kFleet), 201) << "a resend is still stored once";

  // A month can be dropped whole only when the longest window has left it. 90 days before kNow is
  // 27 February 2026, so November to January go as tables. February still holds fleet rows to
  // keep, and the short-window tracker's expired rows from there on are deleted singly.
  SetPolicy(90, {{kShortWindow, 30}});
  const RetentionSweepResult result = Sweep();
  EXPECT_EQ(result.monthsDropped, 3) << "November to January lie wholly before kNow - 90 days";
  EXPECT_EQ(GpslogPartitions(*connection).size(), expected.size() - 3);
  EXPECT_EQ(RowsOf(kFleet), 91) << "the 1970 row in the default partition went row by row";
  EXPECT_GE(OldestOf(kFleet), kNow - 90 * kDay);
  EXPECT_EQ(RowsOf(kShortWindow), 31);
  EXPECT_GE(OldestOf(kShortWindow), kNow - 30 * kDay);
}

INSTANTIATE_TEST_SUITE_P(Databases, PostgresRetentionTest, ::testing::Values(Backend::kPostgres), BackendParamName);

class SqliteRetentionTest : public RetentionTest {};

TEST_P(SqliteRetentionTest, TheFileShrinksAfterRowsGo) {
  PositionLog log(pool());
  // Each part covers 400 minutes and the next starts where it ends, so the 4000 times are all
  // different. The 200 extra status bytes make the file large enough for the shrinking to show.
  for (int part = 0; part < 10; ++part) log.InsertBatch(Reports(kFleet, 400, 60, part * 400 * 60 + 10 * kDay, 200));
  // Moves the write-ahead log into the database file first; otherwise the size read here could
  // leave out rows that are still in the log.
  database().Run("pragma wal_checkpoint(truncate)");
  const auto before = std::filesystem::file_size(database().databaseFile());
  SetPolicy(1, {});
  const RetentionSweepResult result = Sweep();
  EXPECT_EQ(result.rowsDeleted, 4000);
  EXPECT_GT(result.bytesReturned, 0);
  // Pages given back shorten the main file only when the log is checkpointed, so the size is read
  // after this.
  database().Run("pragma wal_checkpoint(truncate)");
  const auto after = std::filesystem::file_size(database().databaseFile());
  EXPECT_LT(after, before / 2) << before << " -> " << after;
}

INSTANTIATE_TEST_SUITE_P(Databases, SqliteRetentionTest, ::testing::Values(Backend::kSqlite), BackendParamName);

}  // namespace
}  // namespace norvane::test
