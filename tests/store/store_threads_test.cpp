// The store from several threads at once, and a statement cancelled from a
// watcher thread: the tests that also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>

#include "store/cg_odbc_ex.h"
#include "store/odbc_connection.h"
#include "store/odbc_statement.h"
#include "store/position_log.h"
#include "tests/store/backend_test.h"

namespace norvane::test {
namespace {

constexpr const char* kImei = "356000000000001";
constexpr int32_t kBase = 1214550000;

PositionReport Report(const std::string& imei, int32_t receiveTime, int32_t gpsTime) {
  PositionReport report;
  report.imei = imei;
  report.receiveTimeLong = receiveTime;
  report.gpsTimeLong = gpsTime;
  report.messageStatus = std::to_string(receiveTime);  // tells rows apart
  return report;
}

class StoreThreadsTest : public BackendTest {
 protected:
  std::vector<PositionReport> Query(LogTimeType type, int32_t from, int32_t to) {
    std::vector<PositionReport> rows;
    PositionLog(pool()).Query({kImei, type, from, to}, [&](PositionReport&& r) { rows.push_back(std::move(r)); });
    return rows;
  }
};

TEST_P(StoreThreadsTest, WorkerThreadsStoreConcurrently) {
  PositionLog log(pool());
  constexpr int kThreads = 4;
  constexpr int kReportsPerThread = 50;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kReportsPerThread; ++i) {
        const int32_t time = kBase + t * kReportsPerThread + i;
        if (i % 10 == 0) {
          const std::vector<PositionReport> group = {Report(kImei, time, time)};
          log.InsertBatch(group);
        } else {
          log.Insert(Report(kImei, time, time));
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  const auto rows = Query(LogTimeType::kLocalTime, kBase - 1, kBase + kThreads * kReportsPerThread);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kThreads * kReportsPerThread));
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].messageStatus, std::to_string(kBase + i));
  EXPECT_LE(pool().IdleCount(), static_cast<size_t>(kThreads));
}

// Opening and closing connections runs driver code that is not thread-safe
// (the PostgreSQL driver sets the locale while it connects): many threads
// starting at the same moment, both on their own and through one pool.
TEST_P(StoreThreadsTest, ManyThreadsOpenConnectionsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 8;
  ConnectionPool sharedPool(database().source(), 2);  // small, so connections keep closing too
  std::latch start(kThreads);
  std::vector<std::thread> workers;
  std::atomic<int> answered{0};
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        OdbcConnection own;
        own.Connect(database().source().name, "", "");
        auto statement = own.CreateStatement();
        statement->Execute("select 1");
        if (statement->Bind() && statement->FetchFirst() && statement->GetValue(0) == "1") ++answered;
        statement.reset();
        own.Disconnect();

        PooledConnection pooled = sharedPool.Acquire();
        pooled->CreateStatement()->Execute("select 1");
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(answered.load(), kThreads * kRounds);
  EXPECT_LE(sharedPool.IdleCount(), 2U);
}

NORVANE_ON_BOTH_BACKENDS(StoreThreadsTest);

class QueryTimeoutTest : public BackendTest {};

TEST_P(QueryTimeoutTest, LongStatementIsCancelledAfterTheTimeout) {
  constexpr uint32_t kTimeoutMs = 200;
  OdbcConnection connection;
  connection.Connect(database().source().name, "", "");
  auto statement = connection.CreateStatement();
  statement->SetQueryTimeoutMs(kTimeoutMs);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(statement->Execute("select pg_sleep(30)"), CGOdbcEx);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  statement->SetQueryTimeoutMs(0);
  statement->Execute("select 1");  // the connection is still usable
  ASSERT_TRUE(statement->Bind());
  ASSERT_TRUE(statement->FetchFirst());
  EXPECT_EQ(statement->GetValue(0), "1");
}

// PostgreSQL only: a statement that runs long on demand needs the server's pg_sleep.
INSTANTIATE_TEST_SUITE_P(Databases, QueryTimeoutTest, ::testing::Values(Backend::kPostgres), BackendParamName);

}  // namespace
}  // namespace norvane::test
