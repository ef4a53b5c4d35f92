// The country list's one data file, and the PostgreSQL schema script that
// loads it, checked against the schema the program creates by itself.
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "store/country_codes.h"
#include "store/data_source.h"
#include "store/odbc_connection.h"
#include "store/odbc_statement.h"
#include "store/position_log.h"
#include "tests/store/backend_test.h"
#include "tests/store/older_gpslog.h"

// The tests check the embedded country list and its CSV parser, then run the PostgreSQL script
// through psql and use the resulting tables with the program's own classes. RunSchemaScript starts
// psql as a child process that inherits this environment, which is how the test's schema reaches
// it. The script tests drop tables first, so that what they find afterwards was built by the
// script.
extern char** environ;

namespace norvane::test {
namespace {

TEST(CountryCodesTest, EmbeddedListIsCompleteAndUnique) {
  const auto& countries = CountryCodes();
  // A lower bound, because an empty or cut-off list would pass the loop below without checking
  // much.
  ASSERT_GT(countries.size(), 230u);
  std::set<std::string> names;
  for (const CountryCode& country : countries) {
    EXPECT_TRUE(names.insert(country.name).second) << "twice: " << country.name;
    EXPECT_EQ(country.code.find_first_not_of("0123456789"), std::string::npos) << country.name;
  }
  // The Korean entry has a comma inside its name, so it is found only if the quoted field was read
  // as one.
  const std::pair<const char*, const char*> known[] = {
      {"Taiwan", "886"}, {"United States", "1"}, {"Korea, Republic of", "82"}, {"Jamaica", "1876"}};
  for (const auto& [name, code] : known) {
    const auto found = std::find_if(countries.begin(), countries.end(), [&](const auto& c) { return c.name == name; });
    ASSERT_NE(found, countries.end()) << name;
    EXPECT_EQ(found->code, code) << name;
  }
}

TEST(CountryCodesTest, CsvQuotingAndLineEnds) {
  // The header gives no row and neither does the blank last line, which leaves three. A comma
  // inside quotes stays in the name, a doubled quote becomes one, and lines may end in CRLF or LF
  // within the same text.
  const auto rows = ParseCountryCsv("ename,code\r\n\"Korea, Republic of\",82\r\n\"Cote \"\"d\"\"\",225\nBare,1\n\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "Korea, Republic of");
  EXPECT_EQ(rows[0].code, "82");
  EXPECT_EQ(rows[1].name, "Cote \"d\"");
  EXPECT_EQ(rows[2].name, "Bare");
  EXPECT_EQ(rows[2].code, "1");
}

// psql -f postgresql.sql inside the test's schema, run from the script's folder.
int RunSchemaScript(const std::string& schema) {
  // Without ON_ERROR_STOP psql carries on after a failed statement and still exits with 0, so a
  // broken script would look like a success. Both environment variables must be set, since a
  // std::string cannot be made from a null pointer.
  std::vector<std::string> words = {"psql", "-q", "-h", std::getenv("NORVANE_TEST_PG_HOST"), "-p",
                                    std::getenv("NORVANE_TEST_PG_PORT"), "-U", "postgres", "-d", "kv310",
                                    "-v", "ON_ERROR_STOP=1", "-f", "postgresql.sql"};
  // The pointers lead into the strings of words, which must stay unchanged until the child has
  // been spawned. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Must come before the spawn, as the child gets its copy of the environment then. The search
  // path makes unqualified table names in the script land in the test's schema.
  ScopedEnv options("PGOPTIONS", "-c search_path=" + schema);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Changes the folder in the child only, so the relative script name resolves while the test
  // process stays where it is.
  posix_spawn_file_actions_addchdir_np(&actions, NORVANE_STORE_SCHEMA_DIR);
  pid_t pid = 0;
  // Stays at -1 if psql cannot be started, so callers that expect 0 see that failure as well.
  int status = -1;
  if (posix_spawnp(&pid, "psql", &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

class SchemaScriptTest : public BackendTest {};

TEST_P(SchemaScriptTest, ScriptBuildsWhatTheProgramExpects) {
  database().Run("drop table users");
  database().Run("drop table gpslog");
  database().Run("drop table TimeZone");
  ASSERT_EQ(RunSchemaScript(database().schema()), 0);
  ASSERT_EQ(RunSchemaScript(database().schema()), 0) << "the script may run again";

  OdbcConnection connection;
  connection.Connect(database().source().name, "", "");
  EnsureSchema(connection);  // finds everything in place
  auto count = connection.CreateStatement();
  count->Execute("select count(*) from TimeZone");
  ASSERT_TRUE(count->Bind());
  ASSERT_TRUE(count->FetchFirst());
  // The script ran twice and EnsureSchema once; a second load by either would make the count
  // larger than the list.
  EXPECT_EQ(count->GetValue(0), std::to_string(CountryCodes().size())) << "loaded once, by the script";

  PositionLog log(pool());
  PositionReport report;
  report.imei = "356000000000001";
  report.receiveTimeLong = 100;
  // A column of the script that is narrower than 255 characters would make PostgreSQL reject this
  // insert.
  report.messageStatus = std::string(255, 'x');
  log.Insert(report);
  size_t rows = 0;
  log.Query({report.imei, LogTimeType::kLocalTime, 99, 101}, [&](PositionReport&&) { ++rows; });
  EXPECT_EQ(rows, 1u);
  const auto countries = log.Countries();
  EXPECT_TRUE(std::any_of(countries.begin(), countries.end(),
                          [](const Country& c) { return c.name == "Taiwan" && c.code == "886"; }));
}

TEST_P(SchemaScriptTest, ScriptedDatabaseStoresAResentReportOnce) {
  // A new database, and one whose gpslog an older program made without the key column.
  const std::string olderGpslog = GpslogBeforeReportKey();
  for (const char* before : {"", olderGpslog.c_str()}) {
    SCOPED_TRACE(*before ? "older gpslog" : "no gpslog");
    // The second round must not inherit the table that the first round's script made.
    database().Run("drop table gpslog");
    if (*before) database().Run(before);
    ASSERT_EQ(RunSchemaScript(database().schema()), 0);

    PositionLog log(pool());  // no EnsureSchema: the script's table as it is
    PositionReport report;
    report.imei = "356000000000001";
    report.gpsDate = "2008/06/27";
    // The two reports differ only in their receive time. Both 100 and 101 lie within the queried
    // range, so a single row means the second was recognised as the same report.
    for (int64_t received : {100, 101}) {
      report.receiveTimeLong = received;
      log.Insert(report);
    }
    size_t rows = 0;
    log.Query({report.imei, LogTimeType::kLocalTime, 99, 102}, [&](PositionReport&&) { ++rows; });
    EXPECT_EQ(rows, 1u);
  }
}

// Only PostgreSQL, because the script is run by psql.
INSTANTIATE_TEST_SUITE_P(Databases, SchemaScriptTest, ::testing::Values(Backend::kPostgres), BackendParamName);

}  // namespace
}  // namespace norvane::test
