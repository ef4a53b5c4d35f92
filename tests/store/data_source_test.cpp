// Registration of the data source and creation of the embedded database.
//
// These tests use the program's own data source name "KV310DB"; ctest runs
// each test in a process of its own, as the driver manager keeps what it
// learnt about a name for the life of a process.
#include "store/data_source.h"

#include <odbcinst.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "store/cg_odbc_ex.h"
#include "store/odbc_statement.h"
#include "store/position_log.h"
#include "tests/store/test_data_source.h"
#include "tests/support/temp_dir.h"

namespace norvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class RecordingNotice : public DataStoreNotice {
 public:
  void ShowError(const std::string& text) override { errors.push_back(text); }
  std::vector<std::string> errors;
};

std::string FileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string QueryOne(const std::string& dataSource, const std::string& sql) {
  OdbcConnection connection;
  connection.Connect(dataSource, "", "");
  auto statement = connection.CreateStatement();
  statement->Execute(sql);
  if (!statement->Bind() || !statement->FetchFirst()) return {};
  return statement->GetValue(0);
}

class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    odbcIni_ = UseTestOdbcIni();
    RemoveTestDataSource(kDefaultDataSourceName);
  }

  TempDir folder_;
  ScopedEnv dataHome_{"XDG_DATA_HOME", (folder_ / "data").string()};
  std::string odbcIni_;
  RecordingNotice notice_;
};

TEST_F(DataSourceTest, AUserDataSourceOfAnotherDriverIsKept) {
  // KV310DB pointed at a PostgreSQL server by the user (here one that is not running).
  SQLSetConfigMode(ODBC_USER_DSN);
  ASSERT_TRUE(SQLWriteDSNToIni("KV310DB", "PostgreSQL Unicode"));
  SQLWritePrivateProfileString("KV310DB", "Servername", "127.0.0.1", "odbc.ini");
  SQLWritePrivateProfileString("KV310DB", "Port", "1", "odbc.ini");
  SQLSetConfigMode(ODBC_BOTH_DSN);
  try {
    OpenDataStore(kDefaultDataSourceName, notice_);
    FAIL() << "connected to a server that is not there";
  } catch (const CGOdbcEx& e) {
    EXPECT_THAT(e.message(), ::testing::StartsWith("Error = "));
  }
  EXPECT_EQ(DriverOfDataSource("KV310DB"), "PostgreSQL Unicode");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "data" / "Norvane" / "KV310.db"));
}

TEST_F(DataSourceTest, MissingDriverShowsTheMessageAndWritesNothing) {
  EXPECT_FALSE(RegisterDataSource("KV310DB_NODRIVER", folder_ / "x.db", "", notice_, "No Such Driver"));
  EXPECT_THAT(notice_.errors, ::testing::ElementsAre("dbcjt32.dll Not Exist"));
  EXPECT_THAT(FileText(odbcIni_), Not(HasSubstr("KV310DB_NODRIVER")));
  EXPECT_EQ(DriverOfDataSource("KV310DB_NODRIVER"), "");
}

TEST_F(DataSourceTest, RegistrationWritesTheSqliteUserDsn) {
  const auto database = folder_ / "KV310.db";
  ASSERT_TRUE(RegisterDataSource("KV310DB_REG", database, "tracking data", notice_));
  EXPECT_TRUE(notice_.errors.empty());
  EXPECT_EQ(DriverOfDataSource("KV310DB_REG"), "SQLite3");
  const std::string ini = FileText(odbcIni_);
  EXPECT_THAT(ini, HasSubstr("[KV310DB_REG]"));
  EXPECT_THAT(ini, HasSubstr("Database=" + database.string()));
  EXPECT_THAT(ini, HasSubstr("JournalMode=WAL"));
  EXPECT_THAT(ini, HasSubstr("SyncPragma=NORMAL"));
}

TEST_F(DataSourceTest, FirstStartCreatesTheEmbeddedDatabase) {
  const DataSource source = OpenDataStore(kDefaultDataSourceName, notice_);
  EXPECT_EQ(source.name, "KV310DB");
  const auto file = folder_ / "data" / "Norvane" / "KV310.db";
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(DriverOfDataSource("KV310DB"), "SQLite3");
  EXPECT_EQ(QueryOne("KV310DB", "pragma journal_mode"), "wal");
  EXPECT_EQ(QueryOne("KV310DB", "select count(*) from users"), "0");
  EXPECT_EQ(QueryOne("KV310DB", "select code from TimeZone where ename = 'Taiwan'"), "886");
  const std::string indexes = QueryOne(
      "KV310DB", "select group_concat(sql, ';') from sqlite_master where type = 'index' and tbl_name = 'gpslog'");
  EXPECT_THAT(indexes, HasSubstr("(imei, receive_time_long)"));
  EXPECT_THAT(indexes, HasSubstr("UNIQUE INDEX gpslog_imei_gps_key on gpslog (imei, gps_time_long, report_key)"));

  // A second start finds everything in place and adds no second country list.
  const std::string countries = QueryOne("KV310DB", "select count(*) from TimeZone");
  OpenDataStore(kDefaultDataSourceName, notice_);
  EXPECT_EQ(QueryOne("KV310DB", "select count(*) from TimeZone"), countries);
  EXPECT_TRUE(notice_.errors.empty());
}

// The permission bits, to compare with octal modes.
unsigned Mode(const std::filesystem::path& path) {
  return static_cast<unsigned>(std::filesystem::status(path).permissions() & std::filesystem::perms::mask);
}

TEST_F(DataSourceTest, ANewDatabaseAndItsFoldersAreTheOwnersOnly) {
  const ScopedUmask usual(022);
  OpenDataStore(kDefaultDataSourceName, notice_);
  EXPECT_EQ(QueryOne("KV310DB", "select count(*) from users"), "0");  // the file made for it is a database

  const auto folder = folder_ / "data" / "Norvane";
  EXPECT_EQ(Mode(folder_ / "data"), 0700u);
  EXPECT_EQ(Mode(folder), 0700u);
  EXPECT_EQ(Mode(folder / "KV310.db"), 0600u);
  // The journal files of WAL mode hold the same data.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(Mode(entry.path()) & 077u, 0u) << entry.path();
  }
}

TEST_F(DataSourceTest, AnExistingDatabaseKeepsItsModes) {
  OpenDataStore(kDefaultDataSourceName, notice_);
  const auto folder = folder_ / "data" / "Norvane";
  ::chmod((folder / "KV310.db").c_str(), 0640);
  ::chmod(folder.c_str(), 0750);

  OpenDataStore(kDefaultDataSourceName, notice_);
  EXPECT_EQ(Mode(folder / "KV310.db"), 0640u);
  EXPECT_EQ(Mode(folder), 0750u);
}

TEST_F(DataSourceTest, UnopenableDatabaseFileGivesTheDriverText) {
  // The file's folder is a regular file: the driver cannot create the database.
  std::ofstream(folder_ / "blocker") << "x";
  ASSERT_TRUE(RegisterDataSource("KV310DB_BLOCKED", folder_ / "blocker" / "KV310.db", "", notice_));
  try {
    OpenDataStore("KV310DB_BLOCKED", notice_);
    FAIL() << "no exception";
  } catch (const CGOdbcEx& e) {
    EXPECT_EQ(e.kind(), CGOdbcEx::kOdbcFailure);
    EXPECT_FALSE(e.message().empty());
  }
}

}  // namespace
}  // namespace norvane::test
