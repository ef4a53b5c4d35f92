// A resent report is stored once: a tracker that got no answer sends the same
// report again, and when the first copy was stored the second must not become
// a second row, whichever way the two copies reach the position log.
#include <gtest/gtest.h>
#include <odbcinst.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "store/data_source.h"
#include "store/gpslog_partitions.h"
#include "store/journal_progress.h"
#include "store/odbc_connection.h"
#include "store/odbc_statement.h"
#include "store/position_log.h"
#include "tests/store/backend_test.h"
#include "tests/store/older_gpslog.h"

namespace norvane::test {
namespace {

// Stores copies of one report by single inserts, batches and mixtures of both, then counts the
// rows of gpslog. Report builds a fixed report whose fix time can be varied, and Resent alters
// just the fields the host fills in, so the pair must end up as one row. Other tests go the
// opposite way: one changed tracker field, or a missing GPS date, must keep the rows apart. The
// last test brings an older table up to date with EnsureSchema before storing into it.
constexpr const char* kImei = "356000000000001";
constexpr int64_t kBase = 1214550000;

PositionReport Report(int64_t gpsTime = kBase) {
  PositionReport report;
  report.trackerName = "Walker";
  report.trackerPhone = "+886912345678";
  report.imei = kImei;
  report.reportKind = kReportRegular1;
  report.receiveDate = "2008/06/27";
  report.receiveTime = "13:05:09";
  // Eight hours after kBase, the same distance as between the texts 05:05:09 and 13:05:09.
  report.receiveTimeLong = kBase + 28800;
  report.gpsTimeLong = gpsTime;
  report.gpsDate = "2008/06/27";
  report.gpsTime = "05:05:09";
  report.gpsStatus = "GPS 3D Fix";
  report.latitude = "25.04167";
  report.longitude = "121.50833";
  report.altitude = "35.2";
  report.speed = "18.50";
  report.direction = "271";
  report.satellites = "7";
  report.messageStatus = "A";
  return report;
}

// The same report as the tracker sends it again: only what the host adds differs.
PositionReport Resent(PositionReport report) {
  report.receiveTime = "13:06:10";
  report.receiveTimeLong += 61;
  report.trackerName = "Walker renamed";
  report.trackerPhone = "+886900000000";
  return report;
}

// The PostgreSQL driver's rollback on an error: of the whole transaction,
// where by default it rolls back the failed statement alone.
void RollBackWholeTransactionsOnError(const std::string& dataSource) {
  SQLSetConfigMode(ODBC_USER_DSN);
  SQLWritePrivateProfileString(dataSource.c_str(), "Protocol", "7.4-1", "odbc.ini");
  SQLSetConfigMode(ODBC_BOTH_DSN);
}

class ResentReportTest : public BackendTest {
 protected:
  // Counts the whole table, whatever the tracker, so callers empty it first. The check uses EXPECT
  // because ASSERT needs a function that returns void.
  long long Rows() {
    PooledConnection connection = pool().Acquire();
    auto statement = connection->CreateStatement();
    statement->Execute("select count(*) from gpslog");
    EXPECT_TRUE(statement->Bind() && statement->FetchFirst());
    return std::stoll(statement->GetValue(0));
  }
};

TEST_P(ResentReportTest, SameReportTwiceIsOneRowHoweverItArrives) {
  const PositionReport first = Report();
  const PositionReport again = Resent(first);
  struct Case {
    const char* name;
    std::function<void(PositionLog&)> store;
    long long rows;
  };
  std::vector<PositionReport> longBatch;  // the repeat lands in the batch's second statement
  // Forty new reports, to which the resend is added. Stored after the first report they give 40 +
  // 1 = 41 rows, and storing the same batch once more adds none.
  for (int i = 0; i < 40; ++i) longBatch.push_back(Report(kBase + 1000 + i));
  longBatch.push_back(again);
  const std::vector<Case> cases = {
      {"InsertThenInsert", [&](PositionLog& log) { log.Insert(first); log.Insert(again); }, 1},
      {"OneBatch", [&](PositionLog& log) { log.InsertBatch(std::vector{first, again}); }, 1},
      {"TwoBatches",
       [&](PositionLog& log) {
         log.InsertBatch(std::vector{first});
         log.InsertBatch(std::vector{again});
       },
       1},
      {"InsertThenBatchWithOthers",
       [&](PositionLog& log) {
         log.Insert(first);
         log.InsertBatch(std::vector{Report(kBase + 1), again, Report(kBase + 2)});
       },
       3},
      {"BatchThenInsert", [&](PositionLog& log) { log.InsertBatch(std::vector{first}); log.Insert(again); }, 1},
      {"BatchRepeatedAcrossItsStatements",
       [&](PositionLog& log) {
         log.Insert(first);
         log.InsertBatch(longBatch);
         log.InsertBatch(longBatch);
       },
       41},
  };
  PositionLog log(pool());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One log object serves all the cases, so a report it stored earlier must be accepted again
    // once its row is deleted.
    database().Run("delete from gpslog");
    // A repeat is no error: it is passed over without an exception.
    ASSERT_NO_THROW(c.store(log));
    EXPECT_EQ(Rows(), c.rows);
  }
}

TEST_P(ResentReportTest, AResendInABatchIsSkippedAndTheBatchCommittedWhateverTheDriverRollsBack) {
  if (GetParam() == Backend::kPostgres) RollBackWholeTransactionsOnError(database().source().name);
  ConnectionPool wholeTransactions(database().source());
  PositionLog log(wholeTransactions);
  log.Insert(Report());
  // More rows than one statement takes: the resend and the repeat come after
  // a statement that went in.
  std::vector<PositionReport> batch;
  for (int i = 1; i <= 1100; ++i) batch.push_back(Report(kBase + i));
  batch.push_back(Resent(Report()));
  batch.push_back(Report(kBase + 1));
  log.InsertBatch(batch, JournalMark{"journal-a", 7});
  EXPECT_EQ(Rows(), 1101);
  PooledConnection connection = wholeTransactions.Acquire();
  EXPECT_EQ(ReadJournalProgress(*connection, "journal-a"), 7u) << "the batch's progress is committed with it";
}

TEST_P(ResentReportTest, ReportsDifferingInOneTrackerFieldAreSeparateRows) {
  struct Case {
    const char* name;
    std::function<void(PositionReport&)> change;
  };
  // In the last case latitude and longitude still join up to 25.04167121.50833, so a key that
  // strung the fields together without marking where each ends would merge the two reports.
  const std::vector<Case> cases = {
      {"Imei", [](PositionReport& r) { r.imei = "356000000000002"; }},
      {"Kind", [](PositionReport& r) { r.reportKind = kReportGeofenceAlarm; }},
      {"GpsTimeLong", [](PositionReport& r) { r.gpsTimeLong += 1; }},
      {"GpsStatus", [](PositionReport& r) { r.gpsStatus = "GPS 2D Fix"; }},
      {"GpsDate", [](PositionReport& r) { r.gpsDate = "2008/06/28"; }},
      {"GpsTime", [](PositionReport& r) { r.gpsTime = "05:05:10"; }},
      {"Latitude", [](PositionReport& r) { r.latitude = "25.04168"; }},
      {"Longitude", [](PositionReport& r) { r.longitude = "-121.50833"; }},
      {"Altitude", [](PositionReport& r) { r.altitude = "35.3"; }},
      {"Speed", [](PositionReport& r) { r.speed = "0.00"; }},
      {"Direction", [](PositionReport& r) { r.direction = "272"; }},
      {"Satellites", [](PositionReport& r) { r.satellites = "8"; }},
      {"MessageStatus", [](PositionReport& r) { r.messageStatus = "B"; }},
      // The same characters, split differently between two fields.
      {"TextMovedToTheNextField", [](PositionReport& r) { r.latitude = "25.0416"; r.longitude = "7121.50833"; }},
  };
  PositionLog log(pool());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database().Run("delete from gpslog");
    // Starts from the resend, which by itself would be merged, so the second row is owed to the
    // one changed field.
    PositionReport changed = Resent(Report());
    c.change(changed);
    log.Insert(Report());
    log.Insert(changed);
    log.InsertBatch(std::vector{Report(), changed});  // and each is still a resend of itself
    EXPECT_EQ(Rows(), 2);
  }
}

TEST_P(ResentReportTest, ReportsWithoutGpsDateAreNeverMerged) {
  PositionLog log(pool());
  for (const char* noDate : {"0000/00/00", ""}) {
    SCOPED_TRACE(std::string("gps date '") + noDate + "'");
    database().Run("delete from gpslog");
    PositionReport report = Report(0);
    report.gpsDate = noDate;
    report.gpsTime = "00:00:00";
    log.Insert(report);
    log.Insert(report);
    log.InsertBatch(std::vector{report, report});
    // Two single inserts and two in a batch, all kept although they are equal in every field:
    // without a GPS date a copy is not treated as a resend.
    EXPECT_EQ(Rows(), 4);
  }
}

TEST_P(ResentReportTest, OlderDatabaseGainsTheKeyKeepsItsRowsAndThenStoresResendsOnce) {
  // The gpslog of an older program version, with the same report stored twice
  // already: those rows get no key and must not stop the unique index.
  database().Run("drop table gpslog");
  database().Run(GpslogBeforeReportKey());
  // Both rows have the same values and a GPS date, so keys worked out for them would collide in
  // the unique index.
  for (int i = 0; i < 2; ++i) {
    database().Run("insert into gpslog (imei, receive_time_long, gps_time_long, gps_date) values ('" +
                   std::string(kImei) + "', 1214578800, 1214550000, '2008/06/27')");
  }
  OdbcConnection connection;
  connection.Connect(database().source().name, "", "");
  EnsureSchema(connection);
  EnsureSchema(connection);  // a second start finds everything in place
  connection.Disconnect();

  PositionLog log(pool());
  log.Insert(Report());
  log.InsertBatch(std::vector{Resent(Report()), Report(kBase + 1)});
  // Two older rows, the new report and the one at kBase + 1. The new report shares its fix time
  // with the older rows but is stored, because they have no key to match; its resend is dropped.
  EXPECT_EQ(Rows(), 4);
  std::vector<PositionReport> rows;
  // The exclusive bounds leave kBase as the only matching fix time, which shuts out the report at
  // kBase + 1.
  log.Query({kImei, LogTimeType::kTrackerTime, kBase - 1, kBase + 1}, [&](PositionReport&& r) { rows.push_back(r); });
  EXPECT_EQ(rows.size(), 3u) << "the two older rows and the new report";
}

NORVANE_ON_BOTH_BACKENDS(ResentReportTest);

std::vector<std::string> Values(ConnectionPool& pool, const std::string& sql, const SqlParams& params = {}) {
  PooledConnection connection = pool.Acquire();
  auto statement = connection->CreateStatement();
  statement->Execute(sql, params);
  return statement->FirstColumnValues();
}

class SqliteResentReportTest : public ResentReportTest {};

TEST_P(SqliteResentReportTest, EitherKeyLayoutStoresAResendOnceAndServesTrackerTimes) {
  struct Case {
    const char* name;
    std::vector<std::string> make;  // from the layout a new file gets
    std::vector<std::string> indexes;
    const char* trackerTimeIndex;
  };
  const std::vector<Case> cases = {
      {"a file made by this version", {}, {"gpslog_imei_gps_key", "gpslog_imei_receive"}, "gpslog_imei_gps_key"},
      {"a file made before, with the key in an index of its own",
       {"drop index gpslog_imei_gps_key", "create index gpslog_imei_gps on gpslog (imei, gps_time_long)",
        "create unique index gpslog_imei_report_key on gpslog (imei, report_key)"},
       {"gpslog_imei_gps", "gpslog_imei_receive", "gpslog_imei_report_key"},
       "gpslog_imei_gps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database().Run("delete from gpslog");
    for (const std::string& sql : c.make) database().Run(sql);
    for (int start = 0; start < 2; ++start) {
      PooledConnection connection = pool().Acquire();
      EnsureSchema(*connection);
    }
    EXPECT_EQ(Values(pool(), "select name from sqlite_master where type = 'index' and tbl_name = 'gpslog' order by name"),
              c.indexes)
        << "a start keeps the layout the file has";

    PositionLog log(pool());
    log.InsertBatch(std::vector{Report(), Resent(Report()), Report(kBase + 1)});
    log.Insert(Resent(Report()));
    EXPECT_EQ(Rows(), 2);

    PooledConnection connection = pool().Acquire();
    auto explain = connection->CreateStatement();
    explain->Execute("explain query plan select * from gpslog where imei = ? and gps_time_long > ? and gps_time_long < ?",
                     {kImei, kBase - 1, kBase + 1});
    std::string plan;
    ASSERT_TRUE(explain->Bind());
    for (bool more = explain->FetchFirst(); more; more = explain->FetchNext()) {
      plan += explain->GetValue(explain->GetColumnIndex("detail")) + "; ";
    }
    EXPECT_NE(plan.find(std::string("INDEX ") + c.trackerTimeIndex + " "), std::string::npos) << plan;
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, SqliteResentReportTest, ::testing::Values(Backend::kSqlite), BackendParamName);

class PostgresResentReportTest : public ResentReportTest {};

// The partitioned log's two layouts: the one this version makes, the key in
// each partition's tracker-time index, and that of a log partitioned before,
// the key in an index of its own and gpslog's tracker-time index beside it.
// A start keeps the layout, and so does every month made later.
TEST_P(PostgresResentReportTest, EitherKeyLayoutStoresAResendOnceAndServesTrackerTimes) {
  struct Case {
    const char* name;
    bool partitionedBefore;
    std::vector<std::string> gpslogIndexes;
    const char* partitionKey;      // each partition's unique index: its name after the partition's
    const char* trackerTimeIndex;  // the index a tracker-time query reads: its name after the partition's
  };
  const std::vector<Case> cases = {
      {"a log partitioned by this version", false, {"gpslog_imei_receive"}, "_gps_key", "_gps_key"},
      {"a log partitioned before", true, {"gpslog_imei_gps", "gpslog_imei_receive"}, "_report_key",
       "_imei_gps_time_long_idx"},
  };
  const auto partitions = [&] {
    PooledConnection connection = pool().Acquire();
    return GpslogPartitions(*connection);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database().Run("delete from gpslog");
    if (c.partitionedBefore) {
      for (const GpslogPartition& partition : partitions()) {
        database().Run("drop index " + partition.table + "_gps_key");
        database().Run("create unique index " + partition.table + "_report_key on " + partition.table +
                       " (imei, report_key)");
      }
      database().Run("create index gpslog_imei_gps on gpslog (imei, gps_time_long)");
    }
    for (int start = 0; start < 2; ++start) {
      PooledConnection connection = pool().Acquire();
      EnsureSchema(*connection);
    }
    {
      PooledConnection connection = pool().Acquire();
      connection->BeginTransaction();
      EnsureGpslogMonths(*connection, std::time(nullptr) + 200 * 86400);
      connection->Commit();
    }
    EXPECT_EQ(Values(pool(),
                     "select indexname from pg_indexes where schemaname = current_schema() and tablename = 'gpslog' "
                     "order by indexname"),
              c.gpslogIndexes)
        << "a start keeps the layout the log has";
    const std::vector<GpslogPartition> made = partitions();
    EXPECT_GT(made.size(), 6u) << "the months made later are there";
    for (const GpslogPartition& partition : made) {
      EXPECT_EQ(Values(pool(), "select count(*) from pg_indexes where schemaname = current_schema() and tablename = ? "
                       "and indexname = ?",
                       {partition.table, partition.table + c.partitionKey}),
                std::vector<std::string>{"1"})
          << partition.table;
    }

    PositionLog log(pool());
    log.InsertBatch(std::vector{Report(), Resent(Report()), Report(kBase + 1)});
    log.Insert(Resent(Report()));
    EXPECT_EQ(Rows(), 2);

    // Enough of a track that the planner weighs the indexes by what they hold.
    std::vector<PositionReport> track;
    for (int i = 1; i <= 2000; ++i) track.push_back(Report(kBase + 10 * i));
    log.InsertBatch(track);
    database().Run("analyze gpslog");
    PooledConnection connection = pool().Acquire();
    // The driver reads results through a cursor, which cannot hold an
    // explain: a function hands its lines over as a select.
    connection->CreateStatement()->Execute(
        "create or replace function pg_temp.plan_of(query text) returns setof text language plpgsql as "
        "$$ begin set local enable_seqscan = off; return query execute 'explain ' || query; end $$");
    auto explain = connection->CreateStatement();
    explain->Execute("select pg_temp.plan_of(?)",
                     {std::string("select * from gpslog where imei = '") + kImei + "' and gps_time_long > " +
                      std::to_string(kBase - 1) + " and gps_time_long < " + std::to_string(kBase + 1)});
    std::string plan;
    for (const std::string& line : explain->FirstColumnValues()) plan += line + "; ";
    EXPECT_NE(plan.find(std::string("gpslog_default") + c.trackerTimeIndex), std::string::npos) << plan;
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, PostgresResentReportTest, ::testing::Values(Backend::kPostgres), BackendParamName);

}  // namespace
}  // namespace norvane::test
