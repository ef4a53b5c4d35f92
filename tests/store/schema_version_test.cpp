// Databases made by an older program are brought up to the current layout on
// start, once, keeping every row; the layout's version is recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/data_source.h"
#include "store/gpslog_partitions.h"
#include "store/odbc_statement.h"
#include "store/position_log.h"
#include "store/retention_policy.h"
#include "tests/store/backend_test.h"
#include "tests/store/older_gpslog.h"

namespace norvane::test {
namespace {

class SchemaVersionTest : public BackendTest {
 protected:
  // Gives the first column of the first row as text, or an empty string when there are no rows.
  std::string Value(const std::string& sql) {
    PooledConnection connection = pool().Acquire();
    std::unique_ptr<OdbcStatement> statement = connection->CreateStatement();
    statement->Execute(sql);
    const std::vector<std::string> values = statement->FirstColumnValues();
    return values.empty() ? std::string() : values.front();
  }
  bool Postgres() const { return GetParam() == Backend::kPostgres; }
  // Stands for one start of the program: the same schema check, on a connection from the pool.
  void Ensure() {
    PooledConnection connection = pool().Acquire();
    EnsureSchema(*connection);
  }
  // The layout of the program before versions: no version, no retention
  // tables, an ordinary gpslog, a SQLite file that never gives pages back.
  void MakeOlderDatabase() {
    // The fixture's database already has the current layout, so it is taken back to the older one
    // by dropping these tables and making gpslog again.
    for (const char* table : {"schema_version", "store_settings", "tracker_retention", "gpslog"}) {
      database().Run(std::string("drop table ") + table);
    }
    database().Run(GpslogBeforePartitions());
    database().Run("create unique index gpslog_imei_report_key on gpslog (imei, report_key)");
    if (!Postgres()) {
      PooledConnection connection = pool().Acquire();  // the pragma holds for its own connection only
      connection->CreateStatement()->Execute("pragma auto_vacuum = none");
      // SQLite applies a switch to or from auto_vacuum none in an existing file only when vacuum
      // rebuilds it, so both statements have to run on the same connection, in this order.
      connection->CreateStatement()->Execute("vacuum");
    }
    PositionLog log(pool());
    // The times fall in November 2023, June 2025 and May 2026, so on PostgreSQL the rows have to
    // be moved into partitions far apart, and a lost one shows in the count of 3.
    for (int64_t received : {1700000000, 1750000000, 1780000000}) {
      PositionReport report;
      report.imei = "356000000000001";
      report.receiveTimeLong = received;
      report.gpsDate = "2026/05/28";
      report.messageStatus = std::to_string(received);
      log.Insert(report);
    }
  }
};

TEST_P(SchemaVersionTest, AnOlderDatabaseIsMigratedOnceKeepingItsRows) {
  MakeOlderDatabase();
  ASSERT_EQ(Value("select count(*) from gpslog"), "3");
  if (!Postgres()) {
    ASSERT_EQ(Value("pragma auto_vacuum"), "0");
  }

  // The second round must change nothing. A migration that ran again could add a second version
  // row or fail on tables that already exist.
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "first start" : "second start");
    Ensure();
    EXPECT_EQ(Value("select max(version) from schema_version"), "2");
    EXPECT_EQ(Value("select count(*) from schema_version"), "1");
    EXPECT_EQ(Value("select count(*) from gpslog"), "3");
    // Zero rows, not an error: the table exists again and the migration invented no overrides.
    EXPECT_EQ(Value("select count(*) from tracker_retention"), "0");
    if (Postgres()) {
      PooledConnection connection = pool().Acquire();
      EXPECT_TRUE(IsGpslogPartitioned(*connection));
    } else {
      // Mode 2 is incremental: freed pages are kept until they are asked for, unlike mode 0, where
      // the file never shrinks without a full vacuum.
      EXPECT_EQ(Value("pragma auto_vacuum"), "2") << "the file now gives freed pages back";
    }
  }
  PooledConnection connection = pool().Acquire();
  // A save and a load show that the newly made settings table works, not merely that it exists.
  SaveRetentionDays(*connection, 30);
  EXPECT_EQ(LoadRetentionPolicy(*connection).days, 30);
}

// Version 7 lies above the 2 this program writes. Lowering it would make a newer program migrate
// the same database again.
TEST_P(SchemaVersionTest, ANewerDatabaseKeepsItsVersion) {
  database().Run("update schema_version set version = 7");
  Ensure();
  EXPECT_EQ(Value("select max(version) from schema_version"), "7");
}

NORVANE_ON_BOTH_BACKENDS(SchemaVersionTest);

}  // namespace
}  // namespace norvane::test
