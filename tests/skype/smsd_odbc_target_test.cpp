// From the gateway's [smsd] settings to where the link reads the same database over ODBC.
#include "skype/smsd_odbc_target.h"

#include <gtest/gtest.h>

#include "skype/sms_outcome.h"

namespace norvane {
namespace {

// Each case yields either a data source with its login (driver = odbc) or a complete connection
// string, with the other fields empty. Keys and the service value are matched whatever their case.
TEST(SmsdOdbcTargetTest, ReachesTheDatabaseTheGatewayIsConfiguredFor) {
  const struct {
    const char* smsdLines;
    // In the order data source, user, password, connection string. For native_pgsql, db.local:5433
    // splits into Server and Port, and the password a;b}c becomes {a;b}}c}: the braces keep the
    // semicolon from ending the value, and a closing brace inside is doubled.
    SmsdOdbcTarget expected;
  } cases[] = {
      {"service = sql\ndriver = odbc\nhost = smsd\nuser = gw\npassword = p;w\n", {"smsd", "gw", "p;w", ""}},
      {"service = SQL\nDriver = sqlite3\nDBDir = /var/lib/sqlite3/\nDatabase = smsd.db\n",
       {"", "", "", "DRIVER=SQLite3;Database=/var/lib/sqlite3/smsd.db;NoCreat=1;"}},
      {"service = dbi\ndriver = sqlite3\ndatabase = /srv/smsd.db\n", {"", "", "", "DRIVER=SQLite3;Database=/srv/smsd.db;NoCreat=1;"}},
      {"service = sql\ndriver = native_pgsql\nhost = db.local:5433\ndatabase = smsd\nuser = gw\npassword = a;b}c\n",
       {"", "", "", "DRIVER=PostgreSQL Unicode;Server=db.local;Port=5433;Database=smsd;UID=gw;PWD={a;b}}c};"}},
      {"service = pgsql\npc = db.local\ndatabase = smsd\n",
       {"", "", "", "DRIVER=PostgreSQL Unicode;Server=db.local;Database=smsd;"}},
      {"service = mysql\ndatabase = smsd\nuser = gw\n", {"", "", "", "DRIVER=MySQL;Server=localhost;Database=smsd;UID=gw;"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smsdLines);
    const SmsdConfig config = ParseSmsdConfig(std::string("[smsd]\n") + c.smsdLines);
    ASSERT_EQ(config.service, SmsdService::kSql);
    const std::optional<SmsdOdbcTarget> target = SmsdOdbcTargetOf(config.database);
    // Stops here on an empty optional, which the lines below would dereference.
    ASSERT_TRUE(target);
    EXPECT_EQ(target->dataSource, c.expected.dataSource);
    EXPECT_EQ(target->user, c.expected.user);
    EXPECT_EQ(target->password, c.expected.password);
    EXPECT_EQ(target->connectionString, c.expected.connectionString);
  }
}

// No source opens for the null service, for an SQL driver without an ODBC mapping, or for the
// files service with no outbox path. The last check is the contrast: an outbox path alone is
// enough.
TEST(SmsdOdbcTargetTest, FollowsNothingWhereTheGatewayKeepsNoReadableRecord) {
  for (const char* smsdLines : {"service = null\n", "service = sql\ndriver = firebird\ndatabase = smsd\n",
                                "service = files\n"}) {
    SCOPED_TRACE(smsdLines);
    EXPECT_FALSE(OpenSmsOutcomeSource(ParseSmsdConfig(std::string("[smsd]\n") + smsdLines)));
  }
  EXPECT_TRUE(OpenSmsOutcomeSource(ParseSmsdConfig("[smsd]\noutboxpath = /var/spool/gammu/outbox/\n")));
}

}  // namespace
}  // namespace norvane
