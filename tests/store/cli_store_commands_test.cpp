// norvane-cli trackers and history, run as the program runs them, against
// both databases (the settings name the test's data source).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "cli/cli_command.h"
#include "settings/settings.h"
#include "store/position_log.h"
#include "store/query_tool.h"
#include "tests/store/backend_test.h"
#include "tracking/report_journal.h"

namespace norvane::cli {
// The command objects themselves, so a test calls run() in its own process with its own streams
// instead of starting the program.
extern const CliCommand kTrackersCommand;
extern const CliCommand kCommandsCommand;
extern const CliCommand kHistoryCommand;
extern const CliCommand kDbCommand;
}  // namespace norvane::cli

namespace norvane::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// What one command call left behind: its exit code and the full text of both streams.
struct CommandRun {
  int code;
  std::string out;
  std::string err;
};

// Each test gets a fresh database and a settings file of its own that names it. The commands find
// the database through those settings, while StoreReports writes to it directly through the
// fixture's pool.
class CliStoreCommandsTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // GTEST_SKIP in the base leaves only the base's SetUp. Without this check a skipped backend
    // would go on to database(), whose pointer is still null.
    if (IsSkipped()) return;
    // Must come before SaveSettings, which would otherwise write into the configuration folder of
    // whoever runs the tests.
    config_ = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", (database().folder() / "config").string());
    Settings settings;
    settings.databaseDsn = database().source().name;
    ASSERT_TRUE(SaveSettings(settings));
  }

  // The streams are local to the call, so the output of one command never mixes with that of the
  // next.
  static CommandRun Call(const cli::CliCommand& command, std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = command.run(args, out, err);
    return {code, out.str(), err.str()};
  }
  static CommandRun Trackers(std::vector<std::string> args) { return Call(cli::kTrackersCommand, std::move(args)); }
  static CommandRun History(std::vector<std::string> args) { return Call(cli::kHistoryCommand, std::move(args)); }
  static CommandRun Db(std::vector<std::string> args) { return Call(cli::kDbCommand, std::move(args)); }
  static CommandRun Commands(std::vector<std::string> args) { return Call(cli::kCommandsCommand, std::move(args)); }

  // The heading and rows of the tracker table at the end of db status.
  static long TableLines(const std::string& out) {
    // The newline in front ties the match to the start of a line. No table at all counts as 0
    // lines.
    const size_t title = out.find("\nTrackers by rows");
    if (title == std::string::npos) return 0;
    // Counts newlines from the title on and takes off the title's own: a title, a heading and 20
    // rows make 22 newlines, so 21. It holds only while nothing is printed after the table.
    return std::count(out.begin() + static_cast<long>(title) + 1, out.end(), '\n') - 1;
  }

  // Compares the whole error stream, so a second line or a missing newline fails as well. The
  // message includes the command's prefix.
  static void ExpectFailure(const CommandRun& run, const std::string& message) {
    EXPECT_NE(run.code, 0);
    EXPECT_EQ(run.err, message + "\n") << "one line";
  }

  // Reports at 12:00:00 + i local time on `day` (2008-06-27 unless given), i = 0..count-1.
  void StoreReports(const std::string& imei, int count, LocalDateTime day = {2008, 6, 27}) {
    // Collected first and stored in one batch, as some tests need hundreds of rows.
    std::vector<PositionReport> reports;
    for (int i = 0; i < count; ++i) {
      PositionReport report;
      report.imei = imei;
      // The seconds are not reduced to 0..59, so the two conversions below have to carry them into
      // minutes: i = 200 stands for 12:03:20.
      const LocalDateTime time = {day.year, day.month, day.day, 12, 0, i};
      // Both times are filled from the same clock reading, so a query by local time and one by
      // tracker time select the same reports.
      report.receiveTimeLong = LocalTimeBound(time);
      report.gpsTimeLong = TrackerTimeBound(time);
      // Adding 100 and dropping the first digit pads to two digits: i = 1 gives 101, then "01".
      report.receiveTime = "12:00:" + std::to_string(100 + i).substr(1);
      report.latitude = "25.04167";
      report.messageStatus = "h,\"" + std::to_string(i);  // needs CSV quoting
      reports.push_back(report);
    }
    PositionLog(pool()).InsertBatch(reports);
  }

 private:
  // Held by pointer because the folder it points into exists only once the base SetUp has run. It
  // keeps the variable set until the fixture goes.
  std::unique_ptr<ScopedEnv> config_;
};

// The embedded database is copied while this process has it open; restore
// refuses for that same reason. PostgreSQL gets its own tools' command lines.
TEST_P(CliStoreCommandsTest, DbBackupCopiesTheEmbeddedDatabaseAndNamesPostgresToolsOtherwise) {
  StoreReports("356000000000001", 3);
  // Spaces and single quotes in the name show whether the command line printed for PostgreSQL
  // survives a shell.
  const std::string target = (database().folder() / "backup of 'today'.db").string();
  const CommandRun backup = Db({"backup", target});
  // Called on both backends before the branch. On SQLite the backup just written is a valid
  // source, so the refusal comes from the database being in use and not from a missing file.
  const CommandRun restore = Db({"restore", target});
  if (GetParam() == Backend::kSqlite) {
    EXPECT_EQ(backup.code, 0) << backup.err;
    EXPECT_EQ(backup.out, "Backup written to " + target + "\n");
    // The first call created the target, so the same call now has to refuse, and only --force
    // replaces the file.
    ExpectFailure(Db({"backup", target}), "norvane-cli db backup: " + target +
                                               " exists; give --force to replace it, or choose another file");
    EXPECT_EQ(Db({"backup", target, "--force"}).code, 0);
    EXPECT_NE(restore.code, 0);
    EXPECT_THAT(restore.err, HasSubstr("in use by a running Norvane program"));
  } else {
    // On PostgreSQL nothing is copied: the command fails and its error text carries the pg_dump
    // line to run instead.
    EXPECT_EQ(backup.code, 1);
    // Quoted for the shell, the quotes in the name included.
    EXPECT_THAT(backup.err, HasSubstr("pg_dump --format=custom '--file=" + database().folder().path().string() +
                                      "/backup of '\\''today'\\''.db'"));
    EXPECT_THAT(backup.err, HasSubstr("--username="));
    EXPECT_THAT(restore.err, HasSubstr("pg_restore "));
    EXPECT_THAT(restore.err, HasSubstr("--clean --if-exists --dbname="));
  }
}

// db status: the summary, the journal of this computer, and the trackers with
// the most rows first, 20 of them unless --all.
TEST_P(CliStoreCommandsTest, DbStatusShowsTheSummaryJournalAndLargestTrackers) {
  ASSERT_EQ(Trackers({"add", "--name", "Alpha", "--imei", "356000000000001"}).code, 0);
  StoreReports("356000000000001", 3);
  // Adds 21 IMEIs, ending in 10 to 30, with one row each and no tracker entry. With Alpha's 3 rows
  // that makes 24 rows of 22 trackers, two more than the default table shows.
  for (int i = 10; i < 31; ++i) StoreReports("3569000000000" + std::to_string(i), 1);
  // Has to run before the journal below is opened, as it expects none to be found.
  const CommandRun noJournal = Db({"status"});
  ASSERT_EQ(noJournal.code, 0) << noJournal.err;
  EXPECT_THAT(noJournal.out, HasSubstr("\nSchema version: 2\n"));
  EXPECT_THAT(noJournal.out, HasSubstr("\nPosition log: 24 rows of 22 trackers, oldest 2008-06-27 12:00:00, newest "
                                       "2008-06-27 12:00:02\n"));
  EXPECT_THAT(noJournal.out, HasSubstr("\nJournal: none in "));
  // Alpha leads with 3 rows against 1 for each other IMEI. Its name also sets the width of the
  // first column.
  EXPECT_THAT(noJournal.out, HasSubstr("\n\nTrackers by rows, largest first (20 of 22; --all lists every one):\n"
                                       "Name   IMEI             Rows  Oldest               Newest               Expired\n"
                                       "Alpha  356000000000001  3     2008-06-27 12:00:00  2008-06-27 12:00:02  0\n"));
  // One heading and the 20 rows of the default limit.
  EXPECT_EQ(TableLines(noJournal.out), 1 + 20);

  {
    // The block closes the journal before db status looks at it. Nothing here passes the reports
    // on to the database, so both are still waiting then.
    ReportJournal journal(DefaultJournalOptions(1));
    std::atomic<int> durable{0};
    // The callbacks hold a reference to durable, which is destroyed before the journal, so the
    // wait below must see both of them before the block ends.
    for (int i = 0; i < 2; ++i) journal.Append(PositionReport{}, [&](bool, PositionReport&) { ++durable; });
    while (durable.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const CommandRun all = Db({"status", "--all"});
  ASSERT_EQ(all.code, 0) << all.err;
  EXPECT_THAT(all.out, HasSubstr("\nJournal: 2 reports wait for the database, the oldest for "));
  EXPECT_THAT(all.out, HasSubstr("\n\nTrackers by rows, largest first:\n"));
  // With --all the heading is followed by all 22 trackers, and the title no longer mentions a
  // limit.
  EXPECT_EQ(TableLines(all.out), 1 + 22);
  EXPECT_THAT(Db({"--help"}).out, HasSubstr("norvane-cli db status [--all]"));
}

// An unknown option and a stray word get different messages, and both name the full command, db
// status, in front.
TEST_P(CliStoreCommandsTest, DbStatusRefusalsAreOneLineErrors) {
  ExpectFailure(Db({"status", "--verbose"}), "norvane-cli db status: unknown option --verbose (see --help)");
  ExpectFailure(Db({"status", "everything"}),
                "norvane-cli db status: db status takes no words but --all: db status [--all]");
}

// A tracker's own window is listed on an indented line below the general one and replaces it for
// that tracker only. Each successful call prints the resulting state, so setting and showing can
// be checked alike.
TEST_P(CliStoreCommandsTest, DbRetentionShowsAndSetsTheWindowOfAllAndOfOneTracker) {
  ASSERT_EQ(Trackers({"add", "--name", "Van 1", "--imei", "356000000000001"}).code, 0);
  const CommandRun fresh = Db({"retention"});
  EXPECT_EQ(fresh.code, 0) << fresh.err;
  EXPECT_EQ(fresh.out, "retention_days: 0 (history kept for ever)\n");

  ASSERT_EQ(Db({"retention", "90"}).code, 0);
  // The general window stays at 90 although the tracker gets 7.
  const CommandRun own = Db({"retention", "7", "--tracker", "Van 1"});
  EXPECT_EQ(own.code, 0) << own.err;
  EXPECT_EQ(own.out,
            "retention_days: 90 (history older than 90 days removed)\n"
            "  tracker Van 1 (356000000000001): 7 (history older than 7 days removed)\n");
  // The word default drops the tracker's own window, so its line disappears and the general 90
  // days apply to it again.
  EXPECT_EQ(Db({"retention", "default", "--tracker", "Van 1"}).out,
            "retention_days: 90 (history older than 90 days removed)\n");

  const std::string refusal = "norvane-cli db retention: retention_days takes a whole number of days from 0 (keep "
                              "history for ever) to 36525, not ";
  ExpectFailure(Db({"retention", "-5"}), refusal + "'-5'");
  ExpectFailure(Db({"retention", "ten"}), refusal + "'ten'");
  // The general window has nothing to fall back on, so default is accepted only together with
  // --tracker.
  ExpectFailure(Db({"retention", "default"}), refusal + "'default'");
  ExpectFailure(Db({"retention", "3", "--tracker", "Nobody"}),
                "norvane-cli db retention: no tracker named 'Nobody' (see norvane-cli trackers list)");
  // With --tracker a value is required; the command does not fall back to showing the tracker's
  // window.
  ExpectFailure(Db({"retention", "--tracker", "Van 1"}), "norvane-cli db retention: give the days for the tracker, or default");
  EXPECT_EQ(Db({"retention"}).out, "retention_days: 90 (history older than 90 days removed)\n")
      << "the refusals changed nothing";
}

TEST_P(CliStoreCommandsTest, TrackersAddListEditRemove) {
  // The name holds an apostrophe, double quotes, a comma and a percent sign, so storing, listing
  // and looking it up again all have to treat it as plain text.
  ASSERT_EQ(Trackers({"add", "--name", "Bob's \"van\", 100%", "--imei", "356000000000001", "--prefix", "+886",
                      "--phone", "912345678", "--icon", "4", "--type", "kv220-gprs"})
                .code,
            0);
  ASSERT_EQ(Trackers({"add", "--name", "Beta", "--imei", "356000000000002"}).code, 0);
  const CommandRun listed = Trackers({"list", "--csv"});
  ASSERT_EQ(listed.code, 0) << listed.err;
  // A field with a comma or quotes is wrapped in quotes and its own quotes are doubled; other
  // fields stay bare, and lines end in CR LF. Beta shows the defaults: model KV-310, icon 0,
  // default off.
  EXPECT_EQ(listed.out,
            "User,Country,Phone,IMEI,Model,Icon,Default number,Default\r\n"
            "\"Bob's \"\"van\"\", 100%\",+886,912345678,356000000000001,VenTrix KV-220-GPRS,4,,off\r\n"
            "Beta,,,356000000000002,VenTrix KV-310,0,,off\r\n");

  // Only the given fields may change: the IMEI, model and icon in the row below are still those
  // from the add.
  ASSERT_EQ(Trackers({"edit", "Beta", "--phone", "555", "--default", "on", "--default-number", "0912"}).code, 0);
  EXPECT_THAT(Trackers({"list", "--csv"}).out, HasSubstr("Beta,,555,356000000000002,VenTrix KV-310,0,0912,on\r\n"));

  ASSERT_EQ(Trackers({"remove", "Bob's \"van\", 100%"}).code, 0);
  const CommandRun table = Trackers({"list"});
  // Once the long name is gone, no value from User to Phone is wider than its heading, so the
  // headings stand just two spaces apart. Beta fills User exactly.
  EXPECT_THAT(table.out, StartsWith("User  Country  Phone  IMEI"));
  EXPECT_THAT(table.out, Not(HasSubstr("van")));
}

// Two valid trackers are set up first, so the list at the end can prove that no refused call added
// or altered anything.
TEST_P(CliStoreCommandsTest, TrackersRefusalsAreOneLineErrors) {
  ASSERT_EQ(Trackers({"add", "--name", "Alpha", "--imei", "356000000000001"}).code, 0);
  ASSERT_EQ(Trackers({"add", "--name", "Beta", "--imei", "356000000000002"}).code, 0);
  // Name and IMEI must each be unique on their own: this add repeats only the name, the edit after
  // it only the IMEI.
  ExpectFailure(Trackers({"add", "--name", "Alpha", "--imei", "9"}),
                "norvane-cli trackers: Duplicate IMEI or tracker name is not allowed.");
  ExpectFailure(Trackers({"edit", "Beta", "--imei", "356000000000001"}),
                "norvane-cli trackers: Duplicate IMEI or tracker name is not allowed.");
  ExpectFailure(Trackers({"remove", "Gamma"}),
                "norvane-cli trackers: no tracker named 'Gamma' (see norvane-cli trackers list)");
  ExpectFailure(Trackers({"add", "--name", "Gamma"}), "norvane-cli trackers: the tracker needs an IMEI (--imei)");
  // The icon is a single digit, so 10 is the first value past the range.
  ExpectFailure(Trackers({"add", "--name", "Gamma", "--imei", "3", "--icon", "10"}),
                "norvane-cli trackers: --icon takes a number from 0 to 9");
  ExpectFailure(Trackers({"add", "--name", "Gamma", "--imei", "3", "--type", "kv999"}),
                "norvane-cli trackers: unknown tracker type 'kv999': use kv310, kv220-gprs or kv220-sms");
  ExpectFailure(Trackers({"list", "--verbose"}), "norvane-cli trackers: unknown option --verbose (see --help)");
  ExpectFailure(Trackers({"launch"}), "norvane-cli trackers: unknown action 'launch' (list, add, edit or remove)");
  EXPECT_EQ(Trackers({"list", "--csv"}).out,
            "User,Country,Phone,IMEI,Model,Icon,Default number,Default\r\n"
            "Alpha,,,356000000000001,VenTrix KV-310,0,,off\r\nBeta,,,356000000000002,VenTrix KV-310,0,,off\r\n")
      << "the refusals changed nothing";
  EXPECT_EQ(Trackers({"--help"}).code, 0);
  // Help is answered before the arguments are checked, so edit needs no tracker name here.
  EXPECT_EQ(Trackers({"edit", "--help"}).code, 0);
}

// Follows one command from queued to cancelled through the id that send prints.
TEST_P(CliStoreCommandsTest, CommandsSendListAndCancel) {
  ASSERT_EQ(Trackers({"add", "--name", "Van 1", "--imei", "356000000000001"}).code, 0);
  const CommandRun sent = Commands({"send", "Van 1", "$1,356000000000001,60!", "--ttl", "120"});
  ASSERT_EQ(sent.code, 0) << sent.err;
  // Everything before the first newline; the check below then proves that nothing follows it.
  const std::string id = sent.out.substr(0, sent.out.find('\n'));
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(sent.out, id + "\n") << "only the id, for scripts";

  const CommandRun listed = Commands({"list", "Van 1", "--csv"});
  ASSERT_EQ(listed.code, 0) << listed.err;
  // The comparison stops after the origin because the times behind it differ from run to run. The
  // command text is quoted for its commas.
  EXPECT_THAT(listed.out, StartsWith("Id,Tracker,Command,State,Origin,Created,Sent,Expires\r\n" + id +
                                     ",Van 1,\"$1,356000000000001,60!\",queued,cli,"));

  EXPECT_EQ(Commands({"cancel", id}).out, "Cancelled command " + id + "\n");
  EXPECT_THAT(Commands({"list"}).out, HasSubstr(" cancelled "));
  // Cancelling is not repeatable: the state is already cancelled, and only queued commands
  // qualify.
  ExpectFailure(Commands({"cancel", id}),
                "norvane-cli commands: command " + id + " is cancelled: only a queued command can be cancelled");
}

// Van 1 has the default model, which takes GPRS commands, and Pager is SMS only. The cases cover
// the target, the grammar, the ranges, the lifetime, the id and the action.
TEST_P(CliStoreCommandsTest, CommandsRefusalsAreOneLineErrors) {
  ASSERT_EQ(Trackers({"add", "--name", "Van 1", "--imei", "356000000000001"}).code, 0);
  ASSERT_EQ(Trackers({"add", "--name", "Pager", "--imei", "356000000000002", "--type", "kv220-sms"}).code, 0);
  const std::string prefix = "norvane-cli commands: ";
  const std::string grammar = "a GPRS command is $0,IMEI! $1,IMEI,SECONDS! $2,IMEI! or $3,IMEI,SECONDS!";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"send", "Nobody", "$0,356000000000001!"}, "no tracker named 'Nobody' (see norvane-cli trackers list)"},
      {{"send", "Van 1", "hello"}, "'hello': " + grammar},
      {{"send", "Van 1", "$0,356000000000001!$0,1!"}, "'$0,356000000000001!$0,1!': " + grammar},
      {{"send", "Van 1", "$1,356000000000001,1!"}, "'$1,356000000000001,1!': the report interval of a GPRS command is 5 to 86400 seconds"},
      {{"send", "Van 1", "$0,356000000000009!"}, "the command names IMEI 356000000000009, but tracker 'Van 1' has IMEI 356000000000001"},
      {{"send", "Pager", "$0,356000000000002!"}, "tracker 'Pager' is a KV-220-SMS: it takes commands by SMS only"},
      {{"send", "Van 1", "$0,356000000000001!", "--ttl", "0"}, "--ttl takes a number of seconds from 1 to 2592000"},
      {{"send", "Van 1", "$0,356000000000001!", "--ttl", "soon"}, "--ttl takes a number of seconds from 1 to 2592000"},
      {{"send", "Van 1"}, "send takes a tracker name and a command text"},
      {{"cancel", "x1"}, "'x1' is not a command id (see norvane-cli commands list)"},
      {{"cancel", "999999"}, "no command 999999 (see norvane-cli commands list)"},
      {{"resend", "1"}, "unknown action 'resend' (send, list or cancel)"},
  };
  for (const auto& c : cases) {
    // Safe to index because each case has at least two arguments; the second one tells the cases
    // apart better than the action does.
    SCOPED_TRACE(c.args[1]);
    ExpectFailure(Commands(c.args), prefix + c.message);
  }
  // The refused $0 texts for Van 1 hold this IMEI directly followed by the exclamation mark, so
  // any of them would show up here if it had been queued.
  EXPECT_THAT(Commands({"list", "--csv"}).out, Not(HasSubstr("356000000000001!"))) << "nothing was stored";
}

TEST_P(CliStoreCommandsTest, HistoryQueryPagesAndCsv) {
  ASSERT_EQ(Trackers({"add", "--name", "Alpha", "--imei", "356000000000001", "--phone", "912"}).code, 0);
  // One report more than a page holds, so the paged query further down needs a second page.
  StoreReports("356000000000001", 201);
  // 12:00:00 and 12:03:20 (i = 200) are the excluded ends: 199 reports between.
  const CommandRun csv = History({"query", "Alpha", "--from", "2008-06-27 12:00:00", "--to", "2008-06-27 12:03:20",
                           "--type", "local", "--csv"});
  ASSERT_EQ(csv.code, 0) << csv.err;
  std::vector<std::string> lines;
  std::istringstream stream(csv.out);
  // getline removes only the LF, which is why the expected lines still end in a CR.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  // The heading and the 199 reports strictly between the two ends.
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines[0], "Name,Source_Tel,Local_Date,Local_Time,Gps_lat,Gps_lon,Gps_date,gps_time,gps_status,"
                      "gps_altitude(M),gps_speed(km),gps_direciton,sat_number,HDOP\r");
  // The first row is i = 1, as i = 0 lies on the excluded start. Its status h,"1 is written as
  // "h,""1", and the fields the report left unset come out empty.
  EXPECT_EQ(lines[1], "Alpha,,,12:00:01,25.04167,,,,,,,,,\"h,\"\"1\"\r");

  // Whole days take in all 201 reports: 200 fill page 1 and one is left for page 2.
  const CommandRun second = History({"query", "Alpha", "--from", "2008-06-27", "--to", "2008-06-28", "--page", "2"});
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_THAT(second.out, HasSubstr("Total records : 201\nPage number : 2/2\nPage records : 1\n"));
  ExpectFailure(History({"query", "Alpha", "--from", "2008-06-27", "--to", "2008-06-28", "--page", "3"}),
                "norvane-cli history: there is no page 3 (pages: 2)");
}

TEST_P(CliStoreCommandsTest, HistoryDeleteAndItsErrors) {
  ASSERT_EQ(Trackers({"add", "--name", "Alpha", "--imei", "356000000000001"}).code, 0);
  StoreReports("356000000000001", 5);
  // Both ends are excluded for deleting too: of i = 0 to 4, the reports 1, 2 and 3 go, and 0 and 4
  // remain for the query below.
  const CommandRun deleted = History({"delete", "Alpha", "--from", "2008-06-27 12:00:00", "--to", "2008-06-27 12:00:04",
                               "--type", "tracker"});
  ASSERT_EQ(deleted.code, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "Deleted 3 reports.\n");
  EXPECT_THAT(History({"query", "Alpha", "--from", "2008-06-27", "--to", "2008-06-28"}).out,
              HasSubstr("Total records : 2\n"));
  // An empty result counts as a failure with a non-zero code, so a script can tell it from a
  // table.
  ExpectFailure(History({"query", "Alpha", "--from", "2009-01-01", "--to", "2009-01-02"}),
                "norvane-cli history: No data found");
  // An unknown tracker is reported in other words here than by the trackers and commands actions.
  ExpectFailure(History({"delete", "Nobody", "--from", "2008-06-27", "--to", "2008-06-28"}),
                "norvane-cli history: No IMEI found");
  // The date has the right shape but month 13, so the value is checked and not just the pattern.
  ExpectFailure(History({"query", "Alpha", "--from", "2008-13-01", "--to", "2008-06-28"}),
                "norvane-cli history: --from '2008-13-01' is not a YYYY-MM-DD HH:MM:SS time");
  ExpectFailure(History({"query", "Alpha", "--from", "2008-06-27"}),
                "norvane-cli history: --to is required (see --help)");
  ExpectFailure(History({"query", "Alpha", "--from", "2008-06-27", "--to", "2008-06-28", "--type", "gps"}),
                "norvane-cli history: --type takes tracker or local");
}

// Seconds since 1970 in 32 signed bits run only from December 1901 to 19 January 2038. Reports in
// June 1901 and at noon on that last day would not survive such a type, whether stored or used as
// a query bound.
TEST_P(CliStoreCommandsTest, HistoryReachesPast2038AndBefore1902) {
  ASSERT_EQ(Trackers({"add", "--name", "Alpha", "--imei", "356000000000001"}).code, 0);
  StoreReports("356000000000001", 2, {1901, 6, 1});
  StoreReports("356000000000001", 3, {2038, 1, 19});
  // Each report carries a tracker time and a local time, held apart, so both need checking.
  for (const char* type : {"tracker", "local"}) {
    EXPECT_THAT(History({"query", "Alpha", "--from", "2038-01-01", "--to", "2038-01-20", "--type", type}).out,
                HasSubstr("Total records : 3\n"))
        << type;
  }
  // Only the two reports of 1901 lie in this range; the wide query below must still find the three
  // of 2038.
  const CommandRun deleted = History({"delete", "Alpha", "--from", "1901-01-01", "--to", "1902-01-01"});
  ASSERT_EQ(deleted.code, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "Deleted 2 reports.\n");
  EXPECT_THAT(History({"query", "Alpha", "--from", "1900-01-01", "--to", "2200-01-01"}).out,
              HasSubstr("Total records : 3\n"));
}

TEST_P(CliStoreCommandsTest, UnreachableDatabaseIsAOneLineError) {
  // Overwrites the fixture's settings with a name that no data source has. The fixture's own
  // database stays reachable, so the error comes from the command's connection.
  Settings settings;
  settings.databaseDsn = "NO_SUCH_DATA_SOURCE";
  ASSERT_TRUE(SaveSettings(settings));
  // The commands run while this array is being filled, so the settings must be saved before it.
  const struct {
    CommandRun run;
    const char* command;
  } cases[] = {{Trackers({"list"}), "trackers"}, {Db({"status"}), "db status"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.run.code, 1) << c.command;
    EXPECT_THAT(c.run.err, StartsWith("norvane-cli " + std::string(c.command) + ": database error: Error = "));
    EXPECT_THAT(c.run.err, HasSubstr("(check the data source named by DATABASEDSN)\n"));
    // The checks above look only at parts of the text; counting newlines proves that the driver's
    // message was kept on one line.
    EXPECT_EQ(std::count(c.run.err.begin(), c.run.err.end(), '\n'), 1) << c.command;
  }
}

// Without this the TEST_P cases above would have no backend to run on.
NORVANE_ON_BOTH_BACKENDS(CliStoreCommandsTest);

}  // namespace
}  // namespace norvane::test
