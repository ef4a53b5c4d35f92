// Outcomes read from an SQL backend's tables over ODBC, both ways the link
// reaches a database: DSN-less from the gateway's own settings (libdbi's
// sqlite3 driver), and through the data source that "driver = odbc" names.
#include "skype/sql_outcome.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/skype/gateway_database.h"
#include "tests/support/temp_dir.h"

namespace norvane {
namespace {

// Used both as the section name in odbc.ini and as the host of the driver = odbc settings; the two
// must match for the lookup to succeed.
constexpr const char* kDataSource = "NorvaneSmsdTest";

class SqlOutcomeTest : public ::testing::Test {
 protected:
  // The body runs after all members are built, so the database path is known and ODBCINI already
  // names the file written here.
  SqlOutcomeTest() {
    std::ofstream(odbcIni_) << "[" << kDataSource << "]\nDriver = SQLite3\nDatabase = " << db_.file().string() << "\n";
  }

  // The lines may run on into further sections, as the [tables] case below does.
  std::unique_ptr<SmsOutcomeSource> Source(const std::string& smsdLines) {
    return OpenSmsOutcomeSource(ParseSmsdConfig("[smsd]\n" + smsdLines));
  }

  // Declared first because the other members build their paths from it; it is also destroyed last,
  // after the database in it.
  test::TempDir dir_;
  test::GatewayDatabase db_{dir_ / "smsd.db"};
  std::filesystem::path odbcIni_ = dir_ / "odbc.ini";
  // unixODBC takes the user's data sources from the file this variable names.
  test::ScopedEnv odbcIniEnv_{"ODBCINI", odbcIni_.string()};
};

TEST_F(SqlOutcomeTest, FollowsAMessageFromTheOutboxToSentItems) {
  const std::pair<const char*, std::string> ways[] = {
      {"libdbi sqlite3 settings, read DSN-less", db_.SmsdLines()},
      {"the data source of driver = odbc", std::string("service = sql\ndriver = odbc\nsql = sqlite\nhost = ") + kDataSource + "\n"},
  };
  // Both ways read the same database, so each round queues its own two messages and asks by their
  // IDs.
  for (const auto& [way, lines] : ways) {
    SCOPED_TRACE(way);
    const auto source = Source(lines);
    ASSERT_TRUE(source);
    const int64_t sent = db_.Queue("+886912345678", "?8,1,2!");
    const int64_t failed = db_.Queue("+886900000001", "?8,1,2!");
    EXPECT_EQ(source->OutcomeOf(std::to_string(sent)), SmsOutcome::kQueued) << source->LastError();
    // Moves the row out of the outbox and records one status for each segment given.
    db_.Deliver(sent, {"DeliveryOK"});
    db_.Deliver(failed, {"SendingError"});
    EXPECT_EQ(source->OutcomeOf(std::to_string(sent)), SmsOutcome::kSent);
    EXPECT_EQ(source->OutcomeOf(std::to_string(failed)), SmsOutcome::kFailed);
  }
}

TEST_F(SqlOutcomeTest, SaysWhyRecordsCannotBeRead) {
  const int64_t id = db_.Queue("+886912345678", "?8,1,2!");
  // SQLite opens an empty file as a database without tables, so this case connects and fails only
  // at the query.
  std::ofstream(dir_ / "empty.db").flush();
  const struct {
    const char* what;
    std::string smsdLines;
    std::string writtenId;
    const char* reason;
  } cases[] = {
      {"an unknown data source", "service = sql\ndriver = odbc\nhost = NoSuchDataSource\n", std::to_string(id), "IM002"},
      {"a database file that does not exist", "service = sql\ndriver = sqlite3\ndatabase = " + (dir_ / "missing.db").string() + "\n",
       std::to_string(id), "connect failed"},
      {"a file without the gateway's tables", "service = sql\ndriver = sqlite3\ndatabase = " + (dir_ / "empty.db").string() + "\n",
       std::to_string(id), "no such table: outbox"},
      {"a renamed table that is not a plain name", db_.SmsdLines() + "[tables]\noutbox = outbox; DROP TABLE sentitems\n",
       std::to_string(id), "table names"},
      {"an ID that is not the outbox row's", db_.SmsdLines(), "/var/spool/gammu/outbox/OUTC1.txt", "message ID"},
  };
  // Opening succeeds in all these cases; the trouble shows only when an outcome is asked for, as
  // kUnreadable with the reason in LastError.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto source = Source(c.smsdLines);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->OutcomeOf(c.writtenId), SmsOutcome::kUnreadable);
    EXPECT_NE(source->LastError().find(c.reason), std::string::npos) << source->LastError();
  }
  // A failed read must leave no trace: no database file created, and the queued message still in
  // the outbox.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.db"));
  EXPECT_EQ(db_.Outbox().size(), 1u);
  EXPECT_TRUE(db_.SentStatuses(id).empty());
}

}  // namespace
}  // namespace norvane
