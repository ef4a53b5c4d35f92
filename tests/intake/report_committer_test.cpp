// The committer against real databases that refuse: a row, the whole
// database, a connection the server ended, a table held locked.
#include "protocol/intake/report_committer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/odbc_connection.h"
#include "store/odbc_statement.h"
#include "tests/store/backend_test.h"

namespace norvane::test {
namespace {

constexpr const char* kGoodImei = "356000000000001";
constexpr const char* kPoisonImei = "356000000000666";

// The sequence goes into both times and the status, so that reports of one tracker differ from
// each other.
PositionReport Report(const std::string& imei, int sequence) {
  PositionReport report;
  report.imei = imei;
  report.receiveTimeLong = 1700000000 + sequence;
  report.gpsTimeLong = 1700000000 + sequence;
  report.messageStatus = std::to_string(sequence);
  return report;
}

// Collects every continuation's outcome and every failure the committer tells.
struct Outcomes {
  std::mutex lock;
  std::condition_variable changed;
  size_t committed = 0;
  size_t failed = 0;
  std::vector<std::pair<size_t, std::string>> failures;

  // The continuation keeps a pointer to this object, so the outcomes must be declared before the
  // committer and outlive it.
  ReportCommitter::Continuation Then() {
    return [this](bool ok) {
      std::lock_guard<std::mutex> hold(lock);
      // Picks one of the two counters by the outcome and increments it.
      ++(ok ? committed : failed);
      changed.notify_all();
    };
  }
  ReportCommitter::FailureListener Listener() {
    // Does not wake WaitForAll, which counts continuations only.
    return [this](size_t reports, const std::string& error) {
      std::lock_guard<std::mutex> hold(lock);
      failures.emplace_back(reports, error);
    };
  }
  bool WaitForAll(size_t total) {
    std::unique_lock<std::mutex> hold(lock);
    // Returns false if a continuation is still missing after 60 seconds, so a lost report fails
    // the test instead of hanging it.
    return changed.wait_for(hold, std::chrono::seconds(60), [&] { return committed + failed >= total; });
  }
  size_t Done() {
    std::lock_guard<std::mutex> hold(lock);
    return committed + failed;
  }
  // Adds up the reports behind each failure: one failure told for 100 reports counts as 100, not
  // as 1.
  size_t FailuresTold() {
    std::lock_guard<std::mutex> hold(lock);
    size_t reports = 0;
    for (const auto& [count, text] : failures) reports += count;
    return reports;
  }
};

class ReportCommitterTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skipped test goes no further, so the log is made only when the base class has really set
    // up.
    if (!IsSkipped()) positions_ = std::make_unique<PositionLog>(pool());
  }
  void TearDown() override {
    // The log was built on the pool, so it goes before the base class tears down.
    positions_.reset();
    BackendTest::TearDown();
  }
  PositionLog& log() { return *positions_; }

  long long StoredRows(const std::string& imei) {
    long long rows = 0;
    // The widest possible time range leaves the tracker as the only filter.
    log().Query({imei, LogTimeType::kLocalTime, INT64_MIN, INT64_MAX}, [&](PositionReport&&) { ++rows; });
    return rows;
  }
  // A rule of the database that refuses every row of one tracker, as a
  // value no column can take would.
  void RefuseRowsOf(const std::string& imei) {
    // SQLite can't add a check constraint to an existing table, so a trigger does the refusing
    // there. Both ways put "poison" into the error text, which the test looks for.
    if (GetParam() == Backend::kSqlite) {
      database().Run("create trigger refuse_poison before insert on gpslog when new.imei = '" + imei +
                     "' begin select raise(abort, 'poison report'); end");
    } else {
      database().Run("alter table gpslog add constraint refuse_poison check (imei <> '" + imei + "')");
    }
  }

 private:
  std::unique_ptr<PositionLog> positions_;
};

TEST_P(ReportCommitterTest, RefusedRowsFailAloneAndEveryOtherReportIsStored) {
  RefuseRowsOf(kPoisonImei);
  constexpr int kReports = 1000;
  Outcomes outcomes;
  {
    // The inner scope destroys the committer before the outcomes are read below without their
    // lock.
    ReportCommitter committer(log(), outcomes.Listener());
    for (int i = 0; i < kReports; ++i) {
      // True for 100, 433 and 766; the next would be 1099, beyond the 1000 reports.
      const bool poison = i % 333 == 100;  // three of them, spread over the batch
      committer.Submit(Report(poison ? kPoisonImei : kGoodImei, i), outcomes.Then());
    }
    ASSERT_TRUE(outcomes.WaitForAll(kReports));
  }
  EXPECT_EQ(outcomes.committed, static_cast<size_t>(kReports - 3));
  EXPECT_EQ(outcomes.failed, 3u);
  EXPECT_EQ(StoredRows(kGoodImei), kReports - 3);
  EXPECT_EQ(StoredRows(kPoisonImei), 0);
  // Each refused row is told by itself with a count of 1, so the good reports around it are not
  // counted as failed.
  ASSERT_EQ(outcomes.failures.size(), 3u);
  for (const auto& [count, text] : outcomes.failures) {
    EXPECT_EQ(count, 1u);
    EXPECT_NE(text.find("poison"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line: " << text;
  }
}

TEST_P(ReportCommitterTest, RefusingDatabaseFailsEveryWaitingReportAndTellsWhy) {
  // Without the table every insert fails, whatever the row holds.
  database().Run("drop table gpslog");
  constexpr int kReports = 300;
  Outcomes outcomes;
  {
    ReportCommitter committer(log(), outcomes.Listener());
    for (int i = 0; i < kReports; ++i) committer.Submit(Report(kGoodImei, i), outcomes.Then());
    ASSERT_TRUE(outcomes.WaitForAll(kReports));
  }
  EXPECT_EQ(outcomes.failed, static_cast<size_t>(kReports));
  // The counts told add up to all 300 reports, though they come in few failures.
  EXPECT_EQ(outcomes.FailuresTold(), static_cast<size_t>(kReports));
  // Not one attempt per report: the reports waiting behind a refusal fail with it.
  EXPECT_LT(outcomes.failures.size(), 10u);
  EXPECT_NE(outcomes.failures.front().second.find("gpslog"), std::string::npos) << outcomes.failures.front().second;
}

// PostgreSQL only: the server ends the committer's pooled connection, as a restart does.
class ReportCommitterOnServerTest : public ReportCommitterTest {
 protected:
  // The server process behind the connection the pool hands out next.
  std::string NextPooledBackendPid() {
    PooledConnection connection = pool().Acquire();
    auto statement = connection->CreateStatement();
    // The function returns the process that serves the session asking, so the question must be put
    // on the pooled connection itself.
    statement->Execute("select pg_backend_pid()");
    EXPECT_TRUE(statement->Bind() && statement->FetchFirst());
    return statement->GetValue(0);
  }
};

TEST_P(ReportCommitterOnServerTest, ConnectionEndedByTheServerIsReplacedAndTheBatchStored) {
  Outcomes outcomes;
  ReportCommitter committer(log(), outcomes.Listener());
  committer.Submit(Report(kGoodImei, 0), outcomes.Then());
  // The first report is settled before the connection is ended, so the loss falls between batches
  // and not into one.
  ASSERT_TRUE(outcomes.WaitForAll(1));
  database().Run("select pg_terminate_backend(" + NextPooledBackendPid() + ")");
  for (int i = 1; i <= 20; ++i) committer.Submit(Report(kGoodImei, i), outcomes.Then());
  ASSERT_TRUE(outcomes.WaitForAll(21));
  EXPECT_EQ(outcomes.committed, 21u);
  // The text after the check is evaluated only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(outcomes.failures.empty()) << outcomes.failures.front().second;
  EXPECT_EQ(StoredRows(kGoodImei), 21);
}

TEST_P(ReportCommitterOnServerTest, SubmitWaitsWhileTheBacklogIsFullAndEverythingIsStoredAfterwards) {
  Outcomes outcomes;
  ReportCommitter committer(log(), outcomes.Listener());
  // Another session holds the table: the committer's first batch waits for it.
  OdbcConnection holder;
  // A connection of its own, apart from the pool, so that its transaction can stay open while the
  // committer works.
  holder.Connect(database().source().name, "", "");
  holder.BeginTransaction();
  // This mode lets others read but blocks their inserts. The lock belongs to the transaction and
  // outlasts the temporary statement.
  holder.CreateStatement()->Execute("lock table gpslog in exclusive mode");
  // One full batch in hand and a full backlog, plus 100 reports that fit nowhere, so that Submit
  // has to wait.
  constexpr size_t kReports = ReportCommitter::kMaxBatchReports + ReportCommitter::kMaxWaitingReports + 100;
  std::atomic<size_t> submitted{0};
  // Submitting needs its own thread: it blocks until the lock is given up, which this thread does
  // below.
  std::thread submitter([&] {
    for (size_t i = 0; i < kReports; ++i) {
      committer.Submit(Report(kGoodImei, static_cast<int>(i)), outcomes.Then());
      // Counted after Submit returns, so a report still waiting to be accepted is not included.
      ++submitted;
    }
  });
  // The backlog fills and the submitter waits instead of queueing on.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // An upper bound, not an exact count, because the first batch may have been taken before it was
  // full.
  EXPECT_LE(submitted.load(), ReportCommitter::kMaxBatchReports + ReportCommitter::kMaxWaitingReports);
  EXPECT_EQ(outcomes.Done(), 0u);
  // Ends the transaction and with it the table lock. Joining first would wait forever for a
  // submitter that can't go on.
  holder.Rollback();
  submitter.join();
  ASSERT_TRUE(outcomes.WaitForAll(kReports));
  EXPECT_EQ(outcomes.committed, kReports);
  EXPECT_EQ(StoredRows(kGoodImei), static_cast<long long>(kReports));
}

NORVANE_ON_BOTH_BACKENDS(ReportCommitterTest);
// Runs on PostgreSQL alone, since SQLite has neither backend processes to end nor a lock table
// statement.
INSTANTIATE_TEST_SUITE_P(Databases, ReportCommitterOnServerTest, ::testing::Values(Backend::kPostgres), BackendParamName);

}  // namespace
}  // namespace norvane::test
