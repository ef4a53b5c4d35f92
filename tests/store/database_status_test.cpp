// The database status on both databases: trackers with known rows and times,
// a retention setting that expires some of them, and an empty database.
#include "store/database_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "store/odbc_statement.h"
#include "store/position_log.h"
#include "store/retention_policy.h"
#include "store/users_table.h"
#include "tests/store/backend_test.h"

namespace norvane::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The tests store reports of known ages, set retention rules, and compare the gathered status and
// its printed lines with numbers worked out by hand. StoreReports and Register fill the two
// sources separately, so a tracker can have rows without a name. Gather then reads everything back
// as of the fixed kNow, which makes ages and expiry independent of the clock. DatabaseStatusLines
// and TrackerTableRows work from that gathered status alone.
constexpr std::time_t kNow = 1800000000;  // 2027-01-15
constexpr int64_t kDay = 86400;
constexpr const char* kAlphaImei = "356000000000001";
constexpr const char* kBetaImei = "356000000000002";
constexpr const char* kStrayImei = "356000000000003";  // reports, but nobody registered it

class DatabaseStatusTest : public BackendTest {
 protected:
  // One report of `imei` per age, received that many days before kNow.
  void StoreReports(const std::string& imei, const std::vector<int64_t>& agesInDays) {
    std::vector<PositionReport> reports;
    for (const int64_t age : agesInDays) {
      PositionReport report;
      report.imei = imei;
      report.receiveTimeLong = kNow - age * kDay;
      report.gpsTimeLong = report.receiveTimeLong;
      // The size is read before the push, so the numbers start at 0. Without them, reports of
      // equal age would be identical, and a report sent again is stored only once.
      report.messageStatus = "report " + std::to_string(reports.size());  // each one its own content
      reports.push_back(report);
    }
    PositionLog(pool()).InsertBatch(reports);
  }

  // Adds the tracker to the users table only; it has no rows in the position log until
  // StoreReports is called for its IMEI.
  void Register(const std::string& name, const std::string& imei) {
    TrackerRecord tracker;
    tracker.name = name;
    tracker.imei = imei;
    InsertUser(*pool().Acquire(), tracker);
  }

  // Each call takes a connection just for the gathering, so the result reflects what was stored up
  // to that point.
  DatabaseStatus Gather() { return GatherDatabaseStatus(*pool().Acquire(), database().source().name, kNow); }
};

TEST_P(DatabaseStatusTest, CountsEachTrackersRowsAndWhatRetentionRemoves) {
  Register("Alpha", kAlphaImei);
  Register("Beta", kBetaImei);
  // Under the general limit of 30 days, the reports aged 40 and 50 days would go; Alpha's own
  // setting below is what keeps them.
  StoreReports(kAlphaImei, {1, 40, 50});
  StoreReports(kBetaImei, {2, 3, 60, 70});
  StoreReports(kStrayImei, {10});
  {
    PooledConnection connection = pool().Acquire();
    SaveRetentionDays(*connection, 30);
    SaveTrackerRetentionDays(*connection, kAlphaImei, 0);  // Alpha keeps everything
    // At 10 days old, the stray report is within the general 30 days but past these 5, so it
    // expires only if the tracker's own setting wins.
    SaveTrackerRetentionDays(*connection, kStrayImei, 5);
  }

  const DatabaseStatus status = Gather();
  EXPECT_EQ(status.schemaVersion, 2);
  // The unregistered tracker is counted too, so the list follows the stored rows and not the users
  // table. With 4, 3 and 1 rows the order is Beta, Alpha, stray.
  ASSERT_EQ(status.trackers.size(), 3u);
  const TrackerRowCount& beta = status.trackers[0];  // largest first
  EXPECT_EQ(beta.imei, kBetaImei);
  EXPECT_EQ(beta.name, "Beta");
  EXPECT_EQ(beta.rows, 4);
  EXPECT_EQ(beta.oldestReceiveTime, kNow - 70 * kDay);
  EXPECT_EQ(beta.newestReceiveTime, kNow - 2 * kDay);
  // Beta has no setting of its own, so 30 days apply: the reports aged 60 and 70 days expire,
  // those aged 2 and 3 stay.
  EXPECT_EQ(beta.expiredRows, 2);
  EXPECT_EQ(status.trackers[1].imei, kAlphaImei);
  EXPECT_EQ(status.trackers[1].rows, 3);
  EXPECT_EQ(status.trackers[1].expiredRows, 0);
  // With no registered name the field is empty, and the retention line further down shows the bare
  // IMEI instead.
  EXPECT_EQ(status.trackers[2].name, "");
  EXPECT_EQ(status.trackers[2].expiredRows, 1);
  EXPECT_EQ(status.totalRows, 8);
  // Beta gives 2, Alpha 0 and the stray tracker 1. Only two trackers lose rows, which is the
  // second number in the "removes now" line.
  EXPECT_EQ(status.expiredRows, 3);
  EXPECT_EQ(status.oldestReceiveTime, kNow - 70 * kDay);
  // The overall times span all trackers: the oldest report is Beta's, the newest is Alpha's.
  EXPECT_EQ(status.newestReceiveTime, kNow - 1 * kDay);

  const std::vector<std::string> lines = DatabaseStatusLines(status);
  EXPECT_THAT(lines, Contains("Schema version: 2"));
  EXPECT_THAT(lines, Contains("Position log: 8 rows of 3 trackers, oldest " + LocalTimeText(kNow - 70 * kDay) +
                              ", newest " + LocalTimeText(kNow - kDay)));
  EXPECT_THAT(lines, Contains("Retention: keep history 30 days"));
  EXPECT_THAT(lines, Contains("Retention per tracker: Alpha (356000000000001) for ever; 356000000000003 5 days"));
  EXPECT_THAT(lines, Contains("Retention removes now: 3 rows of 2 trackers"));
  // A limit of 1 keeps the tracker with the most rows. The last column is the number of expired
  // rows.
  EXPECT_THAT(TrackerTableRows(status, 1),
              ElementsAre(ElementsAre("Beta", kBetaImei, "4", LocalTimeText(kNow - 70 * kDay),
                                      LocalTimeText(kNow - 2 * kDay), "2")));

  // Where the database is, and that it has a size, differ by backend.
  if (GetParam() == Backend::kSqlite) {
    EXPECT_EQ(status.location.sqliteFile, database().databaseFile());
    // The backend's own part is optional and is read below, so the test has to stop here if it is
    // absent.
    ASSERT_TRUE(status.sqlite);
    EXPECT_FALSE(status.postgres);
    EXPECT_GT(status.sqlite->fileBytes, 0u);
    EXPECT_TRUE(status.sqlite->incrementalVacuum);
    EXPECT_EQ(lines.front(), "Database: SQLite file " + database().databaseFile().string() + " (data source " +
                                 database().source().name + ")");
  } else {
    EXPECT_TRUE(status.location.sqliteFile.empty());
    EXPECT_EQ(status.location.server, std::getenv("NORVANE_TEST_PG_HOST"));
    EXPECT_EQ(status.location.port, std::getenv("NORVANE_TEST_PG_PORT"));
    EXPECT_EQ(status.location.database, "kv310");
    ASSERT_TRUE(status.postgres);
    EXPECT_GT(status.postgres->gpslogBytes, 0u);
    EXPECT_GE(status.postgres->databaseBytes, status.postgres->gpslogBytes);
    EXPECT_GE(status.postgres->gpslogPartitions, 3u);  // this month, the ones ahead, the default
    EXPECT_THAT(lines.front(), HasSubstr("PostgreSQL database kv310 on "));
  }
  // Leaving off the first letter catches both "Password" and "password", so no line may carry that
  // part of a connection string.
  for (const std::string& line : lines) EXPECT_THAT(line, ::testing::Not(HasSubstr("assword"))) << line;
}

TEST_P(DatabaseStatusTest, EmptyDatabaseHasNoTrackersAndRemovesNothing) {
  const DatabaseStatus status = Gather();
  EXPECT_TRUE(status.trackers.empty());
  EXPECT_EQ(status.totalRows, 0);
  // With no rows there is no oldest report, and 0 stands for that; the printed line says "no rows"
  // instead of showing a date.
  EXPECT_EQ(status.oldestReceiveTime, 0);
  const std::vector<std::string> lines = DatabaseStatusLines(status);
  EXPECT_THAT(lines, Contains("Position log: no rows"));
  EXPECT_THAT(lines, Contains("Retention: keep history for ever"));
  EXPECT_THAT(lines, Contains("Retention per tracker: none"));
  EXPECT_THAT(lines, Contains("Retention removes now: nothing"));
  EXPECT_TRUE(TrackerTableRows(status, 10).empty());
}

// A file made before incremental vacuum keeps its size when rows go, and the
// status says so; the pages freed inside it count as free space.
TEST_P(DatabaseStatusTest, SqliteFileWithoutIncrementalVacuumSaysItKeepsItsSize) {
  if (GetParam() != Backend::kSqlite) GTEST_SKIP() << "a SQLite file's own setting";
  {
    // The setting takes effect by the vacuum of the same connection.
    PooledConnection connection = pool().Acquire();
    connection->CreateStatement()->Execute("pragma auto_vacuum = none");
    connection->CreateStatement()->Execute("vacuum");
  }
  // Enough rows to fill many pages, so that deleting them frees whole pages. A few rows could fit
  // in a page that stays in use, leaving no free space to report.
  StoreReports(kAlphaImei, std::vector<int64_t>(2000, 1));
  database().Run("delete from gpslog");
  const DatabaseStatus status = Gather();
  ASSERT_TRUE(status.sqlite);
  EXPECT_FALSE(status.sqlite->incrementalVacuum);
  EXPECT_GT(status.sqlite->freeBytes, 0u);
  EXPECT_THAT(DatabaseStatusLines(status),
              Contains(HasSubstr("; the file keeps its size after rows go (auto_vacuum is not incremental)")));
}

NORVANE_ON_BOTH_BACKENDS(DatabaseStatusTest);

TEST(ByteSizeTextTest, ChoosesAUnitAndKeepsThreeFigures) {
  // The cases sit on the edges: 1023 is still bytes and 1024 is the first KiB. 1536 / 1024 gives
  // 1.50 with two decimals, while 10 MiB gets one. TiB is the largest unit, so 5000 TiB is not
  // turned into a bigger one and shows more than three figures.
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 bytes"},          {1023, "1023 bytes"},           {1024, "1.00 KiB"},
               {1536, "1.50 KiB"},      {10ull << 20, "10.0 MiB"},      {(3ull << 30) / 2, "1.50 GiB"},
               {5000ull << 40, "5000.0 TiB"}};
  for (const auto& c : cases) EXPECT_EQ(ByteSizeText(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace norvane::test
