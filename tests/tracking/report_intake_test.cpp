// Report intake end to end: a fake tracker over loopback TCP, the real GPRS
// service, a real SQLite database through the store.
#include "tracking/report_intake.h"

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "gprs/gprs_service.h"
#include "tests/gprs/fake_tracker.h"
#include "tests/store/test_data_source.h"
#include "tests/support/temp_dir.h"

namespace norvane {
namespace {

using test::FakeTracker;

// The two models differ in their acknowledgement: this one gets "$OK!" and a line feed, 5 bytes,
// the other just the 4 bytes "$OK!". The lengths passed to Receive follow from that.
constexpr const char* kKv310Imei = "356000000000310";
constexpr const char* kKv220Imei = "356000000000220";
// How long a test listens before it takes silence for no answer.
constexpr int kNoAnswerWaitMs = 1500;

// `status` tells reports apart: the same report sent again is stored once.
std::string Report(const std::string& imei, int kind, const std::string& date = "120108", const std::string& status = "A") {
  return "$" + imei + "," + std::to_string(kind) + ",3," + date + ",073000,E12130.1234,N2502.5000,10.5,3.0,100,7," + status +
         "!";
}

// Unlike a plain recorder it also signals each change it keeps, so a test can sleep until a
// notification arrives. Alarms become short texts, such as "geofence Driver not stored", that one
// comparison can check.
class RecordingSink : public IntakeSink {
 public:
  void OnMessageLogLine(const std::string& line) override { Push(lines_, line); }
  void OnGprsStatus(const std::string& text) override { Push(status_, text); }
  void OnTrackerStatus(const std::string&) override {}
  void OnLogonNotice(const std::string& text) override { Push(notices_, text); }
  void OnReportStored(const PositionReport& report, bool, bool) override { Push(stored_, report.imei); }
  void OnGeofenceAlarm(const PositionReport& report, bool stored) override {
    Push(alarms_, "geofence " + report.trackerName + (stored ? "" : " not stored"));
  }
  void OnLowBatteryAlarm(const PositionReport& report, bool stored) override {
    Push(alarms_, "battery " + report.trackerName + (stored ? "" : " not stored"));
  }
  // Only the latest count is kept; the tests wait for it to reach a value.
  void OnJournalBacklog(uint64_t reports, int64_t) override {
    std::lock_guard<std::mutex> hold(lock_);
    backlog_ = reports;
    changed_.notify_all();
  }
  uint64_t backlog_ = 0;

  // Counts over all texts received so far, so a status that came before the call is not missed.
  // False means that fewer than `times` arrived in time.
  bool WaitForStatusEnding(const std::string& suffix, size_t times = 1, int timeoutMs = 15000) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
      size_t seen = 0;
      // The length is checked first, since the subtraction on unsigned sizes would wrap for a text
      // shorter than the suffix.
      for (const auto& text : status_)
        if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) ++seen;
      return seen >= times;
    });
  }
  // The notifications follow the answer on the business thread: wait for them.
  std::vector<std::string> Get(const std::vector<std::string>& list, size_t atLeast = 0, int timeoutMs = 15000) {
    // The list is one of this sink's own, passed by reference and read only once the lock is held.
    // After a timeout the shorter list is returned, and the caller's comparison then shows what is
    // absent.
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return list.size() >= atLeast; });
    return list;
  }
  // For a test that polls by itself or knows the entry is already there.
  std::vector<std::string> GetNow(const std::vector<std::string>& list) {
    std::lock_guard<std::mutex> hold(lock_);
    return list;
  }

  // Public, so that a test can wait on the condition variable with a condition of its own, as for
  // the backlog.
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> lines_, status_, notices_, stored_, alarms_;

 private:
  void Push(std::vector<std::string>& list, const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    list.push_back(text);
    changed_.notify_all();
  }
};

class ReportIntakeTest : public ::testing::Test {
 protected:
  // The members are built in the order of their declaration: the pool needs the database's source,
  // and the registry and the log need the pool.
  ReportIntakeTest() : pool_(database_.source()), registry_(pool_), log_(pool_) {}

  void SetUp() override {
    TrackerRecord kv310;
    kv310.imei = kKv310Imei;
    kv310.name = "Walker";
    kv310.prefix = "+886";
    kv310.phone = "912345678";
    kv310.trackerType = kTrackerKv310;
    ASSERT_TRUE(registry_.Add(kv310).ok);
    // Copied from the first tracker, so both share prefix and phone and differ in IMEI, name and
    // type.
    TrackerRecord kv220 = kv310;
    kv220.imei = kKv220Imei;
    kv220.name = "Driver";
    kv220.trackerType = kTrackerKv220Gprs;
    ASSERT_TRUE(registry_.Add(kv220).ok);
    ASSERT_TRUE(service_.Start(0, &intake_, INADDR_LOOPBACK)) << service_.ErrorText();
  }

  // Answered reports reach the database from the journal a moment later.
  bool WaitForStoredRows(const std::string& imei, long long rows) {
    // Up to 600 looks 25 ms apart, about 15 seconds. The count has to match exactly: a report
    // stored twice makes the wait fail rather than pass.
    for (int i = 0; i < 600; ++i) {
      if (StoredRows(imei) == rows) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  long long StoredRows(const std::string& imei) {
    long long rows = 0;
    log_.Query({imei, LogTimeType::kLocalTime, INT32_MIN, INT32_MAX}, [&](PositionReport&&) { ++rows; });
    return rows;
  }
  // Returns a copy of the record as it is now, so call it again to see a change. The result is
  // dereferenced unchecked: use it just for the IMEIs added in SetUp.
  TrackerRecord Tracker(const std::string& imei) { return *registry_.FindByImei(imei); }

  // The order matters at the end too: members are destroyed in reverse, so the service stops
  // calling the intake before the intake goes, and the intake goes before the registry, log and
  // sink it refers to.
  test::TestDataSource database_{test::Backend::kSqlite};
  ConnectionPool pool_;
  TrackerRegistry registry_;
  PositionLog log_;
  RecordingSink sink_;
  ReportIntake intake_{registry_, log_, sink_, 8, JournalOptions{database_.folder() / "journal"}};
  gprs::GprsService service_;
};

TEST_F(ReportIntakeTest, ReportIsStoredThenAnsweredAndAQueuedCommandFollows) {
  FakeTracker tracker(service_.Port());
  tracker.Send(Report(kKv310Imei, 0));
  EXPECT_EQ(tracker.Receive(5), "$OK!\n");
  EXPECT_TRUE(WaitForStoredRows(kKv310Imei, 1));
  EXPECT_EQ(Tracker(kKv310Imei).link.state, LinkState::kReporting);
  EXPECT_EQ(sink_.Get(sink_.notices_, 1), std::vector<std::string>{"Walker- Logon"});
  ASSERT_EQ(Tracker(kKv310Imei).track.reports.size(), 1u);
  EXPECT_EQ(Tracker(kKv310Imei).track.reports[0].trackerName, "Walker");
  EXPECT_EQ(Tracker(kKv310Imei).track.reports[0].trackerPhone, Tracker(kKv310Imei).phone);
  log_.Query({kKv310Imei, LogTimeType::kLocalTime, INT32_MIN, INT32_MAX},
             [](PositionReport&& stored) { EXPECT_EQ(stored.trackerPhone, "") << "no source phone on GPRS"; });

  // Link state 1 with a live connection: a command goes out at once, with a line feed.
  intake_.SendGprsCommand(kKv310Imei, "$1," + std::string(kKv310Imei) + ",60!", 1);
  // 23 bytes: "$1," is 3, the IMEI 15, ",60!" 4 and the line feed 1.
  EXPECT_EQ(tracker.Receive(23), "$1," + std::string(kKv310Imei) + ",60!\n");

  // Kind 3 with a queued command: command first, then the acknowledgement, then idle.
  registry_.UpdateByImei(kKv310Imei, [](TrackerRecord& record) { record.link.pendingCommand = "$0,queued!"; });
  tracker.Send(Report(kKv310Imei, 3));
  // 10 bytes of command and 5 of acknowledgement; the line feed comes once, at the end of both.
  EXPECT_EQ(tracker.Receive(15), "$0,queued!$OK!\n");
  EXPECT_EQ(Tracker(kKv310Imei).link.state, LinkState::kIdle);
  EXPECT_TRUE(WaitForStoredRows(kKv310Imei, 2));
}

TEST_F(ReportIntakeTest, CommandForATrackerWithoutConnectionWaitsForItsNextReport) {
  intake_.SendGprsCommand(kKv220Imei, "$0,waiting!", 0);
  EXPECT_EQ(Tracker(kKv220Imei).link.pendingCommand, "$0,waiting!");
  FakeTracker tracker(service_.Port());
  tracker.Send(Report(kKv220Imei, 0));
  // First report on a new connection: the ack; the queued command goes with the next report.
  EXPECT_EQ(tracker.Receive(4), "$OK!");
  tracker.Send(Report(kKv220Imei, 0));
  // For the second report the 11 bytes of the command are the first thing the tracker reads, and
  // the queue is empty afterwards.
  EXPECT_EQ(tracker.Receive(11), "$0,waiting!");
  EXPECT_TRUE(Tracker(kKv220Imei).link.pendingCommand.empty());
}

TEST_F(ReportIntakeTest, UnknownImeiGetsNoAnswerAndNothingIsStored) {
  FakeTracker tracker(service_.Port());
  tracker.Send(Report("999999999999999", 0));
  // An empty string after 1.5 seconds is the expected result here, not a failed read.
  EXPECT_EQ(tracker.Receive(4, kNoAnswerWaitMs), "");
  EXPECT_EQ(StoredRows("999999999999999"), 0);
}

TEST_F(ReportIntakeTest, ReportWithoutGpsDateIsStoredButNotInTheHistory) {
  FakeTracker tracker(service_.Port());
  // All zeros stand for a tracker without a GPS date. The report is still acknowledged and stored,
  // and its low battery alarm still raised; just the track leaves it out.
  tracker.Send(Report(kKv220Imei, 5, "000000"));
  EXPECT_EQ(tracker.Receive(4), "$OK!");
  EXPECT_TRUE(WaitForStoredRows(kKv220Imei, 1));
  EXPECT_TRUE(Tracker(kKv220Imei).track.reports.empty());
  EXPECT_EQ(sink_.Get(sink_.alarms_, 1), std::vector<std::string>{"battery Driver"});
}

TEST_F(ReportIntakeTest, HistoryKeepsTheNewest101Reports) {
  FakeTracker tracker(service_.Port());
  for (int i = 0; i < 103; ++i) {
    // A different status in each report, A0 to A102, makes the database keep all 103, while the
    // track in memory drops the oldest ones.
    tracker.Send(Report(kKv220Imei, 1, "120108", "A" + std::to_string(i)));
    ASSERT_EQ(tracker.Receive(4), "$OK!") << i;
  }
  EXPECT_EQ(Tracker(kKv220Imei).track.reports.size(), kMaxReportHistory);
  EXPECT_TRUE(WaitForStoredRows(kKv220Imei, 103));
}

// norvane-server has no map: 100 reports of each of 10,000 trackers would only hold memory.
TEST_F(ReportIntakeTest, WithoutALiveTrackReportsAreAnsweredAndStoredButNotKept) {
  // The fixture's service stops, and a second intake with a journal folder of its own takes over
  // on the same registry, log and sink.
  service_.Stop();
  test::TempDir folder;
  // The last argument is the number of reports kept on the live track: with 0 the track stays
  // empty.
  ReportIntake intake(registry_, log_, sink_, 8, JournalOptions{folder / "journal"}, 0);
  gprs::GprsService service;
  ASSERT_TRUE(service.Start(0, &intake, INADDR_LOOPBACK));
  FakeTracker tracker(service.Port());
  for (int i = 0; i < 3; ++i) {
    tracker.Send(Report(kKv220Imei, 1, "120108", "A" + std::to_string(i)));
    ASSERT_EQ(tracker.Receive(4), "$OK!") << i;
  }
  EXPECT_TRUE(Tracker(kKv220Imei).track.reports.empty());
  EXPECT_TRUE(WaitForStoredRows(kKv220Imei, 3));
}

TEST_F(ReportIntakeTest, DisconnectIdlesTheTrackerUnlessItWaitsWithKind3) {
  {
    FakeTracker first(service_.Port());
    first.Send(Report(kKv220Imei, 1));
    EXPECT_EQ(first.Receive(4), "$OK!");
    FakeTracker second(service_.Port());
    second.Send(Report(kKv310Imei, 3));
    EXPECT_EQ(second.Receive(5), "$OK!\n");
  }
  ASSERT_TRUE(sink_.WaitForStatusEnding("- 1-Disconnected"));
  // One disconnect text says nothing about the other connection, so both records are polled, up to
  // 5 seconds, until neither names a connection.
  for (int i = 0; i < 200 && (Tracker(kKv220Imei).link.connection != 0 || Tracker(kKv310Imei).link.connection != 0); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(Tracker(kKv220Imei).link.state, LinkState::kIdle);
  // Kind 3 without a queued command leaves the tracker waiting for one, and that state outlasts
  // the connection. With a command queued it would have gone idle at once.
  EXPECT_EQ(Tracker(kKv310Imei).link.state, LinkState::kAwaitingCommand);
  EXPECT_EQ(Tracker(kKv310Imei).link.connection, 0u);
}

TEST_F(ReportIntakeTest, DatabaseAwayMeansAnsweredFromTheJournalAndStoredWhenItReturns) {
  database_.Run("alter table gpslog rename to gpslog_away");
  FakeTracker tracker(service_.Port());
  tracker.Send(Report(kKv220Imei, kReportGeofenceAlarm));
  EXPECT_EQ(tracker.Receive(4), "$OK!");  // durable in the journal
  // No "not stored" here: the journal has the report, and that counts as stored for the alarm even
  // while the database refuses.
  EXPECT_EQ(sink_.Get(sink_.alarms_, 1), std::vector<std::string>{"geofence Driver"});
  // Never silent: the database's refusal in the message log, and the backlog shown.
  auto told = [&] {
    const auto lines = sink_.GetNow(sink_.lines_);
    return std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("The database refuses reports; 1 wait in the journal", 0) == 0 &&
             line.find("gpslog") != std::string::npos;
    }) != lines.end();
  };
  for (int i = 0; i < 400 && !told(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_TRUE(told());
  {
    // This scope releases the sink's lock before the table comes back; the sink's callbacks need
    // the same lock to tell the new backlog.
    std::unique_lock<std::mutex> hold(sink_.lock_);
    EXPECT_TRUE(sink_.changed_.wait_for(hold, std::chrono::seconds(15), [&] { return sink_.backlog_ == 1; }));
  }
  database_.Run("alter table gpslog_away rename to gpslog");
  EXPECT_TRUE(WaitForStoredRows(kKv220Imei, 1));
  std::unique_lock<std::mutex> hold(sink_.lock_);
  EXPECT_TRUE(sink_.changed_.wait_for(hold, std::chrono::seconds(15), [&] { return sink_.backlog_ == 0; }));
}

TEST_F(ReportIntakeTest, FullJournalMeansNoAnswerButAnErrorLineAndTheAlarmMarkedNotStored) {
  service_.Stop();
  test::TempDir folder;
  JournalOptions full{folder / "journal"};
  // No record fits into one byte, so the first report already meets a full journal.
  full.maxBytes = 1;
  ReportIntake intake(registry_, log_, sink_, 8, full);
  gprs::GprsService service;
  ASSERT_TRUE(service.Start(0, &intake, INADDR_LOOPBACK));
  FakeTracker tracker(service.Port());
  tracker.Send(Report(kKv220Imei, kReportGeofenceAlarm));
  EXPECT_EQ(tracker.Receive(4, kNoAnswerWaitMs), "");  // the tracker keeps it and sends again
  EXPECT_EQ(sink_.Get(sink_.alarms_, 1), std::vector<std::string>{"geofence Driver not stored"});
  // Read without waiting, right after the alarm was seen: the test relies on the error line being
  // told before the alarm.
  const auto lines = sink_.GetNow(sink_.lines_);
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) {
                           return line.rfind("1 report not stored: the report journal is full", 0) == 0;
                         }),
            lines.end());
  EXPECT_EQ(StoredRows(kKv220Imei), 0);
  // A refused report must not stop the service: the second "-Connected" text shows that it still
  // takes new connections.
  FakeTracker another(service.Port());
  ASSERT_TRUE(another.connected());
  ASSERT_TRUE(sink_.WaitForStatusEnding("-Connected", 2));
}

TEST_F(ReportIntakeTest, ConcurrentTrackersAreCommittedTogetherAndAllAnswered) {
  constexpr int kTrackers = 8;
  constexpr int kReportsEach = 40;
  std::vector<std::thread> threads;
  std::atomic<int> answered{0};
  for (int t = 0; t < kTrackers; ++t) {
    threads.emplace_back([&, t] {
      FakeTracker tracker(service_.Port());
      // Odd threads report as one tracker and even ones as the other, so four connections share
      // each IMEI and the expected acknowledgement is 5 or 4 bytes long.
      const std::string imei = t % 2 ? kKv310Imei : kKv220Imei;
      const size_t ackLength = t % 2 ? 5 : 4;
      for (int i = 0; i < kReportsEach; ++i) {
        // Thread and report number make each status unique, such as T3R7, so none of the 8 * 40 =
        // 320 reports is taken for a repeat of another.
        tracker.Send(Report(imei, 1, "120108", "T" + std::to_string(t) + "R" + std::to_string(i)));
        // Each thread waits for its answer before it sends again, so at most eight reports are
        // under way at a time.
        if (tracker.Receive(ackLength).size() == ackLength) answered.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answered.load(), kTrackers * kReportsEach);
  // The answers come from the journal, so the rows may follow later: up to 15 seconds are allowed
  // for all 320 to reach the database.
  for (int i = 0; i < 600 && StoredRows(kKv220Imei) + StoredRows(kKv310Imei) < kTrackers * kReportsEach; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(StoredRows(kKv220Imei) + StoredRows(kKv310Imei), kTrackers * kReportsEach);
}

}  // namespace
}  // namespace norvane
