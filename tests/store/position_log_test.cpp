// The position log and the query tool against real databases: exclusive
// bounds, which time is compared, paging of the result, group commit, deletes
// and the country list.
#include "store/position_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <odbcinst.h>

#include <cstdint>
#include <ctime>

#include "protocol/decode_tracker_message.h"
#include "store/cg_odbc_ex.h"
#include "store/data_source.h"
#include "store/odbc_connection.h"
#include "store/odbc_failure.h"
#include "store/odbc_statement.h"
#include "store/query_tool.h"
#include "tests/store/backend_test.h"
#include "tests/support/temp_dir.h"

namespace norvane::test {
namespace {

// Stores reports in a database of each backend and checks what comes back. Report and Series build
// rows whose numeric times are offsets from kBase, so a range such as kBase to kBase + 4 fixes
// which rows must match. Rows go in through PositionLog on the shared pool, and a query hands them
// one by one to a callback that collects them. QueryTool sits above the log: it turns a tracker
// name into an IMEI through TrackerRegistry and cuts the rows into pages. The last suite holds a
// lock from a second connection while the log tries to write.
constexpr const char* kImei = "356000000000001";
constexpr const char* kOtherImei = "356000000000002";
constexpr int32_t kBase = 1214550000;  // 2008-06-27, local time on any zone

// The date and clock texts are fixed and need not agree with the numeric times; tests move the
// numbers freely because ranges compare those. Two reports with the same receive time get the same
// messageStatus unless the test overwrites it.
PositionReport Report(const std::string& imei, int64_t receiveTime, int64_t gpsTime) {
  PositionReport report;
  report.imei = imei;
  report.trackerPhone = "+886912345678";
  report.receiveDate = "2008/06/27";
  report.receiveTime = "13:05:09";
  report.receiveTimeLong = receiveTime;
  report.gpsTimeLong = gpsTime;
  report.gpsDate = "2008/06/27";
  report.gpsTime = "05:05:09";
  report.gpsStatus = "GPS 3D Fix";
  report.latitude = "25.04167";
  report.longitude = "-121.50833";
  report.altitude = "35.2";
  report.speed = "18.50";
  report.direction = "271";
  report.satellites = "7";
  report.messageStatus = std::to_string(receiveTime);  // tells rows apart
  return report;
}

// Report i has kBase + i as both receive time and fix time, so one range selects the same rows
// whichever time is compared. A count of 5 covers kBase to kBase + 4.
std::vector<PositionReport> Series(const std::string& imei, int count) {
  std::vector<PositionReport> reports;
  for (int i = 0; i < count; ++i) reports.push_back(Report(imei, kBase + i, kBase + i));
  return reports;
}

class PositionLogTest : public BackendTest {
 protected:
  // Keeps the order in which the log delivers the rows and asks for kImei alone; rows of another
  // tracker need a direct call to the log.
  std::vector<PositionReport> Query(LogTimeType type, int64_t from, int64_t to) {
    std::vector<PositionReport> rows;
    PositionLog(pool()).Query({kImei, type, from, to}, [&](PositionReport&& r) { rows.push_back(std::move(r)); });
    return rows;
  }
};

TEST_P(PositionLogTest, StoredReportReadsBackFieldByField) {
  PositionLog log(pool());
  // The fix time lies 28800 seconds before the receive time, far outside the window queried below,
  // so the row is found only if kLocalTime compares the receive time.
  PositionReport report = Report(kImei, kBase, kBase - 8 * 3600);
  // Must come back unchanged as data; pasted into the statement text, it would end the literal at
  // the apostrophe.
  report.messageStatus = "1.2'; delete from gpslog; --";
  report.gpsStatus = "fix \"3D\" 100%";
  log.Insert(report);
  const auto rows = Query(LogTimeType::kLocalTime, kBase - 1, kBase + 1);
  ASSERT_EQ(rows.size(), 1u);
  PositionReport expected = report;
  expected.receiveTimeLong = 0;  // the two _long values are not read back
  expected.gpsTimeLong = 0;
  EXPECT_EQ(rows[0], expected);
}

TEST_P(PositionLogTest, BoundsAreExclusiveForBothTimes) {
  PositionLog log(pool());
  log.InsertBatch(Series(kImei, 5));                       // times kBase .. kBase+4
  log.Insert(Report(kOtherImei, kBase + 2, kBase + 2));   // another tracker
  for (LogTimeType type : {LogTimeType::kTrackerTime, LogTimeType::kLocalTime}) {
    // Of the offsets 0 to 4 both ends drop out, which leaves 1, 2 and 3. The other tracker's row
    // at offset 2 would make it four if the IMEI were ignored.
    const auto rows = Query(type, kBase, kBase + 4);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.front().messageStatus, std::to_string(kBase + 1));
    EXPECT_EQ(rows.back().messageStatus, std::to_string(kBase + 3));
  }
}

TEST_P(PositionLogTest, TrackerTimeComparesFixTimeButOrdersByArrival) {
  PositionLog log(pool());
  // Arrival order a, b, c; fix times run the other way, and c's fix is outside the range.
  log.Insert(Report(kImei, kBase + 10, kBase + 3));
  log.Insert(Report(kImei, kBase + 11, kBase + 2));
  log.Insert(Report(kImei, kBase + 12, kBase + 100));
  // Fix offsets 3 and 2 lie inside 0 to 50, offset 100 does not. Sorting by fix time would put the
  // second report first; the expected order follows the receive offsets, 10 before 11.
  const auto byFix = Query(LogTimeType::kTrackerTime, kBase, kBase + 50);
  ASSERT_EQ(byFix.size(), 2u);
  EXPECT_EQ(byFix[0].messageStatus, std::to_string(kBase + 10));
  EXPECT_EQ(byFix[1].messageStatus, std::to_string(kBase + 11));
  EXPECT_EQ(Query(LogTimeType::kLocalTime, kBase, kBase + 50).size(), 3u);
}

TEST_P(PositionLogTest, DeleteIsExclusiveAndLeavesOtherTrackers) {
  PositionLog log(pool());
  log.InsertBatch(Series(kImei, 5));
  log.Insert(Report(kOtherImei, kBase + 2, kBase + 2));
  // Delete returns the number of rows removed, here offsets 1, 2 and 3. The rows on the two bounds
  // stay.
  EXPECT_EQ(log.Delete({kImei, LogTimeType::kLocalTime, kBase, kBase + 4}), 3);
  const auto left = Query(LogTimeType::kLocalTime, kBase - 1, kBase + 10);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].messageStatus, std::to_string(kBase));
  EXPECT_EQ(left[1].messageStatus, std::to_string(kBase + 4));
  // A range that matches nothing is no error and gives 0.
  EXPECT_EQ(log.Delete({kImei, LogTimeType::kTrackerTime, kBase + 100, kBase + 200}), 0);
  std::vector<PositionReport> other;
  log.Query({kOtherImei, LogTimeType::kLocalTime, kBase, kBase + 10},
            [&](PositionReport&& r) { other.push_back(std::move(r)); });
  EXPECT_EQ(other.size(), 1u);
}

TEST_P(PositionLogTest, FailedBatchStoresNothingAndKeepsEarlierRows) {
  PositionLog log(pool());
  log.Insert(Report(kImei, kBase, kBase));
  // The database refuses the last row; it goes in with the batch's second
  // statement, after the first has run. A partitioned gpslog takes no unique
  // index of the test's own, so PostgreSQL refuses it by a CHECK instead.
  std::vector<PositionReport> batch = Series(kImei, 40);
  batch.erase(batch.begin());  // kBase + 1 on: none repeats the stored row
  const bool postgres = GetParam() == Backend::kPostgres;
  if (postgres) {
    batch.back().messageStatus = "refused";
    database().Run("alter table gpslog add constraint gpslog_refused check (message_status <> 'refused')");
  } else {
    // Offset 39 takes the status text of offset 1, so the unique index accepts the rows before it
    // and refuses just the last.
    batch.back().messageStatus = batch.front().messageStatus;
    database().Run("create unique index gpslog_refused on gpslog (message_status)");
  }
  EXPECT_THROW(log.InsertBatch(batch), CGOdbcEx);
  // Rows of the batch had already been accepted when the last one failed, so they must be rolled
  // back with it; any left over would raise the count above 1.
  EXPECT_EQ(Query(LogTimeType::kLocalTime, kBase - 1, kBase + 100).size(), 1u);
  database().Run(postgres ? "alter table gpslog drop constraint gpslog_refused" : "drop index gpslog_refused");
  log.InsertBatch(Series(kImei, 3));  // the pool still works after the failure
  // The series' first report is the one stored at the start: a resend, not a new row.
  EXPECT_EQ(Query(LogTimeType::kLocalTime, kBase - 1, kBase + 100).size(), 3u);
}

TEST_P(PositionLogTest, InterleavedBatchComesBackInArrivalOrderPerTracker) {
  // A batch goes in one tracker at a time; a tracker's reports of one second
  // must still come back in the order they arrived.
  const std::vector<std::string> trackers = {kImei, kOtherImei, "356000000000003"};
  std::vector<PositionReport> batch;
  // Eight reports share each second, as i / 8 runs from 0 to 7. The tracker index starts 0, 2, 1,
  // 1, 0, 2, 2, 1, so in the first second the first tracker has reports 0 and 4: their times are
  // equal and cannot decide the order.
  for (int i = 0; i < 60; ++i) {
    PositionReport report = Report(trackers[(i * 7 / 3) % trackers.size()], kBase + i / 8, kBase + i / 8);
    // Without its own text, a second report of one tracker in the same second would equal the
    // first in every field and be dropped as a resend.
    report.messageStatus = "arrival " + std::to_string(i);
    batch.push_back(report);
  }
  PositionLog log(pool());
  log.InsertBatch(batch);
  for (const std::string& imei : trackers) {
    std::vector<std::string> arrived;
    for (const PositionReport& report : batch) {
      if (report.imei == imei) arrived.push_back(report.messageStatus);
    }
    std::vector<std::string> stored;
    log.Query({imei, LogTimeType::kLocalTime, kBase - 1, kBase + 10},
              [&](PositionReport&& r) { stored.push_back(r.messageStatus); });
    EXPECT_EQ(stored, arrived) << imei;
  }
}

TEST_P(PositionLogTest, CountryListIsOrderedAndCarriesTaiwan) {
  const auto countries = PositionLog(pool()).Countries();
  // Stops on an empty list, for which the loop below would pass without comparing anything.
  ASSERT_GT(countries.size(), 200u);
  for (size_t i = 1; i < countries.size(); ++i) {
    EXPECT_LE(countries[i - 1].name, countries[i].name) << "ordered by name at " << i;
  }
  const auto taiwan = std::find_if(countries.begin(), countries.end(), [](const Country& c) { return c.name == "Taiwan"; });
  ASSERT_NE(taiwan, countries.end());
  EXPECT_EQ(CountryCodeColumn(*taiwan), "+886");
}

TEST_P(PositionLogTest, MissingTableGivesTheDriverTextAndKeepsStoredRows) {
  PositionLog log(pool());
  log.Insert(Report(kImei, kBase, kBase));
  // Makes the next insert fail in the database itself; the stored row moves along under the new
  // name.
  database().Run("alter table gpslog rename to gpslog_away");
  try {
    log.Insert(Report(kImei, kBase + 1, kBase + 1));
    FAIL() << "no exception";
  } catch (const CGOdbcEx& e) {
    EXPECT_EQ(e.kind(), CGOdbcEx::kOdbcFailure);
    // The two databases word the error differently, so the table name is the part that is matched.
    EXPECT_THAT(e.message(), ::testing::HasSubstr("gpslog"));
  }
  database().Run("alter table gpslog_away rename to gpslog");
  EXPECT_EQ(Query(LogTimeType::kLocalTime, kBase - 1, kBase + 10).size(), 1u);
}

TEST_P(PositionLogTest, OlderDatabaseWithThirtyTwoBitTimesIsWidened) {
  // The gpslog of an older program version: its times were 32-bit columns.
  database().Run("drop table gpslog");
  database().Run(
      "create table gpslog (imei varchar(50), source_tel varchar(50), receive_date varchar(32), "
      "receive_time varchar(32), receive_time_long integer, gps_pos_lat varchar(64), gps_pos_lon varchar(64), "
      "gps_time_long integer, gps_date varchar(32), gps_time varchar(32), gps_status varchar(64), "
      "gps_altitude varchar(64), gps_speed varchar(64), gps_direciton varchar(64), gps_number varchar(64), "
      "message_status varchar(255))");
  database().Run("insert into gpslog (imei, receive_time_long, gps_time_long) values ('" + std::string(kImei) +
                 "', 1214550000, 1214550000)");
  // The columns must be widened before the log's first store below, because its value exceeds
  // 2147483647, the largest a 32-bit column holds.
  OdbcConnection connection;
  connection.Connect(database().source().name, "", "");
  EnsureSchema(connection);
  connection.Disconnect();

  PositionLog log(pool());
  const int64_t year2100 = 4102444800;
  log.Insert(Report(kImei, year2100, year2100));
  for (LogTimeType type : {LogTimeType::kTrackerTime, LogTimeType::kLocalTime}) {
    EXPECT_EQ(Query(type, year2100 - 1, year2100 + 1).size(), 1u);
    // The range from 0 takes in the old row at 1214550000 as well as the new one, for both time
    // columns.
    EXPECT_EQ(Query(type, 0, year2100 + 1).size(), 2u) << "the older row stays";
  }
}

// TEST_P only defines the tests; this line instantiates them, and without it they would not run.
NORVANE_ON_BOTH_BACKENDS(PositionLogTest);

// The query tool over the log: the page list and its counters.
class QueryToolTest : public BackendTest {
 protected:
  // The base fixture goes first. A skip raised there only returns from the base SetUp, so it has
  // to be checked here before the pool is used.
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    registry_ = std::make_unique<TrackerRegistry>(pool());
    TrackerRecord tracker;
    tracker.name = "Alpha";
    tracker.imei = kImei;
    ASSERT_TRUE(registry_->Add(tracker).ok);
    log_ = std::make_unique<PositionLog>(pool());
    tool_ = std::make_unique<QueryTool>(*log_, *registry_);
  }

  // A request covering every report of Series (local times around kBase).
  static QueryRequest WholeDay(const std::string& name, int typeIndex) {
    QueryRequest request;
    request.trackerName = name;
    request.typeIndex = typeIndex;
    request.start = {2008, 6, 1, 0, 0, 0};
    request.end = {2008, 7, 31, 0, 0, 0};
    return request;
  }

  // The tool is built from the log and the registry, so it is declared after them and destroyed
  // before them.
  std::unique_ptr<TrackerRegistry> registry_;
  std::unique_ptr<PositionLog> log_;
  std::unique_ptr<QueryTool> tool_;
};

TEST_P(QueryToolTest, PagesOfTwoHundred) {
  // A page holds 200 rows. Exactly 200 rows still give a second page, which is empty; 201 put one
  // row on it; a single row stays on one page.
  struct Case {
    int rows;
    std::vector<size_t> pageSizes;
  } cases[] = {{200, {200, 0}}, {201, {200, 1}}, {1, {1}}};
  int stored = 0;
  for (const Case& c : cases) {
    log_->Delete({kImei, LogTimeType::kLocalTime, kBase - 1, kBase + 1000});
    log_->InsertBatch(Series(kImei, c.rows));
    stored = c.rows;
    const QueryOutcome outcome = tool_->Find(WholeDay("Alpha", 1));
    ASSERT_TRUE(outcome.ok()) << outcome.message;
    EXPECT_EQ(outcome.rows, stored);
    const QueryPages& pages = tool_->result();
    ASSERT_EQ(pages.pageCount(), c.pageSizes.size()) << c.rows;
    for (size_t p = 0; p < c.pageSizes.size(); ++p) EXPECT_EQ(pages.pages()[p].size(), c.pageSizes[p]);
    EXPECT_EQ(pages.TotalRecordsText(), std::to_string(c.rows));
    EXPECT_EQ(pages.PageNumberText(), "1/" + std::to_string(c.pageSizes.size()));
    // Series leaves trackerName unset, so the name on the row comes from the request or the
    // registry and not from the inserted report.
    EXPECT_EQ(pages.CurrentPage().front().trackerName, "Alpha");
    EXPECT_EQ(pages.CurrentPage().front().messageStatus, std::to_string(kBase));
  }
}

TEST_P(QueryToolTest, EmptyRangeGivesNoDataFoundAndOneEmptyPage) {
  log_->InsertBatch(Series(kImei, 3));
  QueryRequest request = WholeDay("Alpha", 0);
  request.start = {2001, 1, 1, 0, 0, 0};
  request.end = {2001, 1, 2, 0, 0, 0};
  const QueryOutcome outcome = tool_->Find(request);
  EXPECT_EQ(outcome.message, "No data found");
  // Even an empty result has one page, but none is current: currentPage is -1 and must not be used
  // as an index into pages().
  ASSERT_EQ(tool_->result().pageCount(), 1u);
  EXPECT_TRUE(tool_->result().pages()[0].empty());
  EXPECT_EQ(tool_->result().currentPage(), -1) << "no page is shown";
}

TEST_P(QueryToolTest, UnknownTrackerGivesNoImeiFound) {
  log_->InsertBatch(Series(kImei, 3));
  ASSERT_TRUE(tool_->Find(WholeDay("Alpha", 1)).ok());
  EXPECT_EQ(tool_->Find(WholeDay("Nobody", 1)).message, "No IMEI found");
  EXPECT_EQ(tool_->result().pageCount(), 0u) << "Find clears the previous result first";
  // Fills the result again, since the failed Find emptied it; otherwise the refused delete would
  // have nothing to keep.
  ASSERT_TRUE(tool_->Find(WholeDay("Alpha", 1)).ok());
  EXPECT_EQ(tool_->Delete(WholeDay("Nobody", 1)).message, "No IMEI found");
  EXPECT_EQ(tool_->result().totalRecords(), 3u) << "a refused delete keeps the result";
}

TEST_P(QueryToolTest, DeleteRemovesTheRangeAndClearsTheResult) {
  log_->InsertBatch(Series(kImei, 3));
  ASSERT_TRUE(tool_->Find(WholeDay("Alpha", 1)).ok());
  // The search used type 1 and the delete uses type 0; both reach the same three rows because
  // Series gives each report equal times.
  const QueryOutcome deleted = tool_->Delete(WholeDay("Alpha", 0));
  EXPECT_TRUE(deleted.ok());
  EXPECT_EQ(deleted.rows, 3);
  EXPECT_EQ(tool_->result().pageCount(), 0u);
  EXPECT_EQ(tool_->Find(WholeDay("Alpha", 1)).message, kNoDataFoundText);
}

// Times that do not fit 32 bits: after 2038-01-19 03:14:07 UTC and before
// 1901-12-13 20:45:52 UTC.
TEST_P(QueryToolTest, FindsAndDeletesBeyondThirtyTwoBitTimes) {
  const LocalDateTime stored[] = {{1901, 6, 1, 12, 0, 0}, {1901, 6, 2, 12, 0, 0}, {2038, 1, 19, 12, 0, 0},
                                  {2040, 6, 1, 12, 0, 0}, {2100, 1, 1, 12, 0, 0}};
  std::vector<PositionReport> reports;
  // Each wall-clock time is converted by the bound functions, once for each kind of time, so that
  // one request range fits both types.
  for (const LocalDateTime& time : stored) reports.push_back(Report(kImei, LocalTimeBound(time), TrackerTimeBound(time)));
  // The counts follow from the five noon times above: one falls between 1 and 20 January 2038,
  // three after 04:00 on 19 January 2038, two in 1901, and all five between 1900 and 2200.
  struct Case {
    const char* what;
    LocalDateTime start;
    LocalDateTime end;
    long long rows;
  } finds[] = {{"up to 2038-01-20", {2038, 1, 1, 0, 0, 0}, {2038, 1, 20, 0, 0, 0}, 1},
               {"from 2038 on", {2038, 1, 19, 4, 0, 0}, {2200, 1, 1, 0, 0, 0}, 3},
               {"before 1902", {1901, 1, 1, 0, 0, 0}, {1902, 1, 1, 0, 0, 0}, 2},
               {"all", {1900, 1, 1, 0, 0, 0}, {2200, 1, 1, 0, 0, 0}, 5}};
  for (int typeIndex : {0, 1}) {
    // The widest range there is; exclusive bounds leave out just the two extreme values. On the
    // second pass it clears the three rows left by the first.
    log_->Delete({kImei, LogTimeTypeOfIndex(typeIndex), INT64_MIN, INT64_MAX});
    log_->InsertBatch(reports);
    for (const Case& c : finds) {
      QueryRequest request = WholeDay("Alpha", typeIndex);
      request.start = c.start;
      request.end = c.end;
      const QueryOutcome found = tool_->Find(request);
      EXPECT_TRUE(found.ok()) << c.what << ": " << found.message;
      EXPECT_EQ(found.rows, c.rows) << c.what << ", type " << typeIndex;
    }
    QueryRequest early = WholeDay("Alpha", typeIndex);
    early.start = {1901, 1, 1, 0, 0, 0};
    early.end = {1902, 1, 1, 0, 0, 0};
    EXPECT_EQ(tool_->Delete(early).rows, 2) << "type " << typeIndex;
    EXPECT_EQ(tool_->Find(early).message, kNoDataFoundText);
    // Nothing stored lies in June or July 2008, so a hit would mean that a time had wrapped into
    // the range.
    EXPECT_EQ(tool_->Find(WholeDay("Alpha", typeIndex)).message, kNoDataFoundText);
    QueryRequest all = early;
    all.start = {1900, 1, 1, 0, 0, 0};
    all.end = {2200, 1, 1, 0, 0, 0};
    EXPECT_EQ(tool_->Find(all).rows, 3) << "type " << typeIndex;
  }
}

TEST_P(QueryToolTest, TrackerTimeFindsWhatTheGpsTimeShowsUnderEveryHostZone) {
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kathmandu"}) {
    test::ScopedEnv hostZone("TZ", zone);
    // The C library keeps the zone it has read, so a changed TZ is only certain to take effect
    // after tzset.
    tzset();
    // The same report is stored for each zone. If the earlier row stayed, the new copy could be
    // dropped as a resend and the query would find a row stored under the previous zone.
    log_->Delete({kImei, LogTimeType::kTrackerTime, INT64_MIN, INT64_MAX});
    // Shows 2008/03/30 08:30:00: Berlin has just gone over to summer time.
    const auto report = DecodeTrackerMessage("$" + std::string(kImei) + ",2,3,300308,003000,E1.0,N1.0,0,0,0,7,A!", 8);
    ASSERT_TRUE(report);
    log_->Insert(*report);
    QueryRequest request = WholeDay("Alpha", 0);
    // The message carries 00:30:00 and the decoder is given 8 hours, which makes 08:30:00. With
    // exclusive bounds one second to either side, no other second can match.
    request.start = {2008, 3, 30, 8, 29, 59};
    request.end = {2008, 3, 30, 8, 30, 1};
    const QueryOutcome found = tool_->Find(request);
    EXPECT_EQ(found.rows, 1) << zone << ": " << found.message;
    request.start = {2008, 3, 30, 8, 30, 0};  // the bounds are exclusive
    EXPECT_EQ(tool_->Find(request).rows, 0) << zone;
  }
  tzset();
}

NORVANE_ON_BOTH_BACKENDS(QueryToolTest);

}  // namespace
}  // namespace norvane::test

namespace norvane::test {
namespace {

class LockedDatabaseTest : public BackendTest {};

TEST_P(LockedDatabaseTest, WriterLockedOutGetsTheDriverTextAndNothingIsLost) {
  if (GetParam() == Backend::kSqlite) {
    // Give up on the lock quickly instead of the product's ten seconds.
    SQLSetConfigMode(ODBC_USER_DSN);
    // Written before the log's first store, because a connection takes the setting over when it
    // opens. The value is in milliseconds.
    SQLWritePrivateProfileString(database().source().name.c_str(), "Timeout", "200", "odbc.ini");
    SQLSetConfigMode(ODBC_BOTH_DSN);
  }
  PositionLog log(pool());
  log.Insert(Report(kImei, kBase, kBase));
  // PostgreSQL waits for a lock without limit unless lock_timeout is set, so the stores below
  // would hang. The setting belongs to the session, hence it is made on the connection the next
  // store will use.
  const auto giveUpQuickly = [&] {
    if (GetParam() != Backend::kPostgres) return;
    // The pool's one idle connection, which the next store takes again (a
    // failed one is dropped, so each attempt needs it anew).
    PooledConnection connection = pool().Acquire();
    connection->CreateStatement()->Execute("set lock_timeout = '200ms'");
  };
  giveUpQuickly();

  OdbcConnection holder;  // another program holding a write lock
  holder.Connect(database().source().name, "", "");
  // The lock lasts as long as the transaction; without one it would not be held while the log
  // tries to write.
  holder.BeginTransaction();
  // On SQLite the delete takes the write lock although no row matches. On PostgreSQL exclusive
  // mode blocks inserts but lets plain reads through.
  holder.CreateStatement()->Execute(GetParam() == Backend::kSqlite ? "delete from gpslog where imei = 'none'"
                                                                   : "lock table gpslog in exclusive mode");
  try {
    log.Insert(Report(kImei, kBase + 1, kBase + 1));
    // FAIL would leave the test here; ADD_FAILURE lets the batch attempt below still run.
    ADD_FAILURE() << "stored past the lock";
  } catch (const CGOdbcEx& e) {
    EXPECT_EQ(e.kind(), CGOdbcEx::kOdbcFailure);
    EXPECT_THAT(e.message(), ::testing::HasSubstr(GetParam() == Backend::kSqlite ? "locked" : "lock"));
  }
  giveUpQuickly();
  try {
    // Batches reach the embedded database past the pool: the same wait, the same text.
    log.InsertBatch(Series(kImei, 40));
    ADD_FAILURE() << "stored a batch past the lock";
  } catch (const CGOdbcEx& e) {
    EXPECT_EQ(e.kind(), CGOdbcEx::kOdbcFailure);
    EXPECT_EQ(ClassifyOdbcFailure(e), OdbcFailureKind::kDatabaseRefused);
    EXPECT_THAT(e.message(), ::testing::HasSubstr(GetParam() == Backend::kSqlite ? "locked" : "lock"));
  }
  holder.Commit();
  log.Insert(Report(kImei, kBase + 2, kBase + 2));
  std::vector<PositionReport> rows;
  log.Query({kImei, LogTimeType::kLocalTime, kBase - 1, kBase + 10}, [&](PositionReport&& r) { rows.push_back(r); });
  // Offsets 0 and 2 remain. Offset 1 was refused on its own, and offsets 1 to 9 of the batch would
  // also fall into this range had any of it been stored.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].messageStatus, std::to_string(kBase));
  EXPECT_EQ(rows[1].messageStatus, std::to_string(kBase + 2));
}

NORVANE_ON_BOTH_BACKENDS(LockedDatabaseTest);

}  // namespace
}  // namespace norvane::test
