// The journal drainer against real databases that refuse: a row, the whole
// database, a connection the server ended; and a restart after a crash
// between storing a batch and trimming the journal.
#include "tracking/journal_drainer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/data_source.h"
#include "store/odbc_connection.h"
#include "store/odbc_statement.h"
#include "tests/store/backend_test.h"

namespace norvane::test {
namespace {

constexpr const char* kGoodImei = "356000000000001";
constexpr const char* kPoisonImei = "356000000000666";

// The sequence number is both the offset in seconds from 1700000000 and the status text, so a test
// can tell which record it sees: sequence 0 is received at 1700000000, sequence 601 at 1700000601.
PositionReport Report(const std::string& imei, int sequence) {
  PositionReport report;
  report.imei = imei;
  report.receiveTimeLong = 1700000000 + sequence;
  report.gpsTimeLong = 1700000000 + sequence;
  report.gpsDate = "0000/00/00";  // no content key: only the journal's progress keeps a record from being stored twice
  report.messageStatus = std::to_string(sequence);
  return report;
}

// What the drainer tells, collected.
struct Told {
  // Guards the fields below: the drainer's listeners fill them while the test reads them. A test
  // that reads them with a drainer still at work holds it.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> rowRefusals;
  // The number of records waiting at the refusal, with the database's error text.
  std::vector<std::pair<uint64_t, std::string>> databaseRefusals;
  JournalBacklog backlog;
  // Tells a backlog of zero the drainer has reported from one nobody has reported yet; without it
  // a wait for an empty journal could end before the drainer said anything.
  bool backlogTold = false;

  // The callbacks keep a pointer to this object, so it has to outlive the drainer that gets them.
  // The tests declare Told ahead of the drainer, which is therefore destroyed first.
  JournalDrainer::Listeners Listeners() {
    return {
        .rowRefused = [this](const std::string& error) { Add([&] { rowRefusals.push_back(error); }); },
        .databaseRefused =
            [this](uint64_t waiting, const std::string& error) {
              Add([&] { databaseRefusals.emplace_back(waiting, error); });
            },
        .backlog =
            [this](const JournalBacklog& now) {
              Add([&] {
                backlog = now;
                backlogTold = true;
              });
            },
    };
  }
  // Runs the change under the lock and then wakes the waiting test, so a condition is checked
  // again after each notification.
  template <typename Change>
  void Add(Change&& change) {
    std::lock_guard<std::mutex> hold(lock);
    change();
    changed.notify_all();
  }
  // The condition runs with the lock held: it may read the fields directly but must not lock
  // again, as std::mutex is not recursive. It is checked before the first wait, so news that came
  // earlier counts. After 60 seconds without success the result is false.
  template <typename Condition>
  bool WaitFor(Condition&& condition) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(60), condition);
  }
};

// Owns the journal and two position logs, but no drainer: each test starts its own, after
// preparing what the drainer is to find in the journal or the database.
class JournalDrainerTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip in the base SetUp only returns from that function, so the derived one has to stop by
    // itself.
    if (IsSkipped()) return;
    positions_ = std::make_unique<PositionLog>(pool());
    // The test reads through a pool of its own: a connection the server ends
    // under the drainer must not be the one the test's own query takes.
    readPool_ = std::make_unique<ConnectionPool>(database().source());
    reader_ = std::make_unique<PositionLog>(*readPool_);
    options_.folder = database().folder() / "journal";
    journal_ = std::make_unique<ReportJournal>(options_);
  }
  void TearDown() override {
    // Users go before what they were built on: the reader before its pool, and the base class with
    // the database at the very end.
    journal_.reset();
    reader_.reset();
    readPool_.reset();
    positions_.reset();
    BackendTest::TearDown();
  }

  void Append(const std::string& imei, int from, int count) {
    // The callbacks refer to this local counter, so the function may not return before the last of
    // them has run. Their success flag is ignored; the row counts of the tests show a loss.
    std::atomic<int> done{0};
    for (int i = from; i < from + count; ++i) journal_->Append(Report(imei, i), [&](bool, PositionReport&) { ++done; });
    while (done.load() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  long long StoredRows(const std::string& imei) {
    long long rows = 0;
    // The widest possible time range, so that a row is counted whatever its time.
    reader_->Query({imei, LogTimeType::kLocalTime, INT64_MIN, INT64_MAX}, [&](PositionReport&&) { ++rows; });
    return rows;
  }
  bool Drained(Told& told) {
    return told.WaitFor([&] { return told.backlogTold && told.backlog.reports == 0; });
  }
  // A rule of the database that refuses every row of one tracker, as a value
  // no column can take would.
  void RefuseRowsOf(const std::string& imei) {
    // Both rules carry "poison" into the error text, the trigger through its message and the
    // constraint through its name; the test of refused rows looks for that word on either
    // database.
    if (GetParam() == Backend::kSqlite) {
      database().Run("create trigger refuse_poison before insert on gpslog when new.imei = '" + imei +
                     "' begin select raise(abort, 'poison report'); end");
    } else {
      database().Run("alter table gpslog add constraint refuse_poison check (imei <> '" + imei + "')");
    }
  }

  JournalOptions options_;
  std::unique_ptr<PositionLog> positions_;
  std::unique_ptr<ConnectionPool> readPool_;
  std::unique_ptr<PositionLog> reader_;
  std::unique_ptr<ReportJournal> journal_;
};

TEST_P(JournalDrainerTest, StoresEveryRecordOnceAlsoAfterACrashBeforeTheJournalWasTrimmed) {
  Append(kGoodImei, 0, 500);
  // The segments as they are before the drainer trims them: what a crash
  // right after the database's commit would leave behind.
  const std::filesystem::path copy = database().folder() / "journal-before-trim";
  std::filesystem::copy(options_.folder, copy);
  {
    // The inner scope ends this drainer before the journal it works on is closed and replaced.
    Told told;
    JournalDrainer drainer(*journal_, *positions_, told.Listeners());
    ASSERT_TRUE(Drained(told));
  }
  EXPECT_EQ(StoredRows(kGoodImei), 500);
  journal_.reset();
  std::filesystem::remove_all(options_.folder);
  std::filesystem::rename(copy, options_.folder);
  // The folder was copied while the journal was open, so its lock file came along; it is removed
  // before the journal is opened on the copy.
  std::filesystem::remove(options_.folder / "lock");
  journal_ = std::make_unique<ReportJournal>(options_);
  // The reopened journal now holds 500 records the database already has and 10 it lacks. Storing
  // the old ones again would give 1010 rows instead of 510.
  Append(kGoodImei, 500, 10);
  Told told;
  JournalDrainer drainer(*journal_, *positions_, told.Listeners());
  ASSERT_TRUE(told.WaitFor([&] { return told.backlogTold && told.backlog.reports == 0; }));
  for (int i = 0; i < 200 && StoredRows(kGoodImei) < 510; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(StoredRows(kGoodImei), 510);
  EXPECT_TRUE(told.databaseRefusals.empty());
}

TEST_P(JournalDrainerTest, RefusedRowsAreToldAndSkippedAndEveryOtherReportIsStored) {
  RefuseRowsOf(kPoisonImei);
  // The refused records are numbers 100, 601 and 602, with accepted ones before, between and after
  // them: 100 + 500 + 397 = 997 rows must arrive although three of the 1000 records cannot.
  Append(kGoodImei, 0, 100);
  Append(kPoisonImei, 100, 1);
  Append(kGoodImei, 101, 500);
  Append(kPoisonImei, 601, 2);
  Append(kGoodImei, 603, 397);
  Told told;
  JournalDrainer drainer(*journal_, *positions_, told.Listeners());
  ASSERT_TRUE(told.WaitFor([&] { return told.rowRefusals.size() == 3; }));
  ASSERT_TRUE(Drained(told));
  EXPECT_EQ(StoredRows(kGoodImei), 997);
  EXPECT_EQ(StoredRows(kPoisonImei), 0);
  for (const std::string& text : told.rowRefusals) {
    EXPECT_NE(text.find("poison"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line: " << text;
  }
}

TEST_P(JournalDrainerTest, RefusingDatabaseKeepsTheRecordsToldOnceAndTakesThemWhenItReturns) {
  // With the table renamed, inserts of every record fail, unlike a rule that refuses single rows.
  // The records must then stay in the journal instead of being skipped.
  database().Run("alter table gpslog rename to gpslog_away");
  Append(kGoodImei, 0, 300);
  Told told;
  JournalDrainer drainer(*journal_, *positions_, told.Listeners());
  ASSERT_TRUE(told.WaitFor([&] { return !told.databaseRefusals.empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the drainer tries again meanwhile
  {
    // The drainer is still running and may tell more at any moment, so the fields are read under
    // the lock.
    std::lock_guard<std::mutex> hold(told.lock);
    ASSERT_EQ(told.databaseRefusals.size(), 1u) << "told once, not at every try";
    EXPECT_EQ(told.databaseRefusals[0].first, 300u);
    EXPECT_NE(told.databaseRefusals[0].second.find("gpslog"), std::string::npos) << told.databaseRefusals[0].second;
    EXPECT_EQ(told.backlog.reports, 300u);
    EXPECT_EQ(told.backlog.oldestReceiveTime, 1700000000);
  }
  database().Run("alter table gpslog_away rename to gpslog");
  ASSERT_TRUE(Drained(told));
  EXPECT_EQ(StoredRows(kGoodImei), 300);
}

NORVANE_ON_BOTH_BACKENDS(JournalDrainerTest);

// PostgreSQL only: the server ends the drainer's pooled connection, as a restart does.
class JournalDrainerOnServerTest : public JournalDrainerTest {
 protected:
  // The server process behind the connection the pool hands out next.
  std::string NextPooledBackendPid() {
    // Comes from the pool the drainer's position log uses, not from the reader's, so ending this
    // process hits a connection the drainer may be given.
    PooledConnection connection = pool().Acquire();
    auto statement = connection->CreateStatement();
    statement->Execute("select pg_backend_pid()");
    EXPECT_TRUE(statement->Bind() && statement->FetchFirst());
    return statement->GetValue(0);
  }
};

TEST_P(JournalDrainerOnServerTest, ConnectionEndedByTheServerIsReplacedAndNothingIsLostOrTold) {
  Told told;
  JournalDrainer drainer(*journal_, *positions_, told.Listeners());
  Append(kGoodImei, 0, 1);
  // Waits up to 10 seconds for the first row: the drainer has then used a pooled connection before
  // the server ends it.
  for (int i = 0; i < 400 && StoredRows(kGoodImei) < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  database().Run("select pg_terminate_backend(" + NextPooledBackendPid() + ")");
  Append(kGoodImei, 1, 20);
  for (int i = 0; i < 400 && StoredRows(kGoodImei) < 21; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(StoredRows(kGoodImei), 21);
  std::lock_guard<std::mutex> hold(told.lock);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(told.databaseRefusals.empty()) << told.databaseRefusals.front().second;
}

INSTANTIATE_TEST_SUITE_P(Databases, JournalDrainerOnServerTest, ::testing::Values(Backend::kPostgres), BackendParamName);

}  // namespace
}  // namespace norvane::test
