// A console follows real norvane-server processes through the shared
// database: the trackers they hold show linked, the reports they take reach
// the console's sink and live tracks, and a server that dies leaves its
// trackers idle once its heartbeat is stale. On SQLite and on PostgreSQL.
#include "tracking/console_follower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "store/connection_pool.h"
#include "store/position_log.h"
#include "store/tracker_registry.h"
#include "tests/gprs/eventually.h"
#include "tests/gprs/fake_tracker.h"
#include "tests/server_faults/fault_checks.h"
#include "tests/server_faults/reporting_fleet.h"
#include "tests/support/server_process.h"
#include "tests/tracking/recording_sink.h"

namespace norvane::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNode = "node-a";
// A stale heartbeat (kNodeStaleSeconds) plus a few of the console's periods.
constexpr auto kStaleWait = std::chrono::seconds(kNodeStaleSeconds + 20);

// One registered tracker on a private data source, a console on it, and what reached the console.
class ConsoleFollowerTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (const auto reason = BackendSkipReason(GetParam())) GTEST_SKIP() << *reason;
    deployment_ = std::make_unique<Deployment>(GetParam(), 1);
    pool_ = std::make_unique<ConnectionPool>(deployment_->data().source());
    log_ = std::make_unique<PositionLog>(*pool_);
    registry_ = std::make_unique<TrackerRegistry>(*pool_);
    registry_->Load();
  }

  void TearDown() override {
    follower_.reset();
    server_.reset();
  }

  void StartServer() {
    ServerOptions options = deployment_->Server();
    options.arguments.insert(options.arguments.end(), {"--node", kNode});
    server_ = std::make_unique<ServerProcess>(NORVANE_SERVER_PATH, options);
    ASSERT_TRUE(server_->started()) << server_->Stderr();
  }

  void Follow() { follower_ = std::make_unique<ConsoleFollower>(*registry_, *log_, sink_, nullptr); }

  const std::string& Imei() const { return deployment_->trackers().front().imei; }

  LinkState ShownLink() const { return registry_->FindByImei(Imei())->link.state; }

  bool Heard(const std::string& statusPrefix) const {
    for (const PositionReport& report : sink_.Reports()) {
      if (report.imei == Imei() && report.messageStatus.rfind(statusPrefix, 0) == 0) return true;
    }
    return false;
  }

  std::unique_ptr<Deployment> deployment_;
  std::unique_ptr<ConnectionPool> pool_;
  std::unique_ptr<PositionLog> log_;
  std::unique_ptr<TrackerRegistry> registry_;
  RecordingSink sink_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<ConsoleFollower> follower_;
};

TEST_P(ConsoleFollowerTest, WithoutServerNodeItSaysWhatToDo) {
  Follow();
  EXPECT_TRUE(Eventually([&] { return follower_->Status() == kNoServerText; }, 20s)) << follower_->Status();
  EXPECT_EQ(ShownLink(), LinkState::kIdle);
}

// A database that fails every period is told once, in the message log and the status, and its end once.
TEST_P(ConsoleFollowerTest, DatabaseProblemIsToldOnceAndItsEnd) {
  Follow();
  ASSERT_TRUE(Eventually([&] { return follower_->Status() == kNoServerText; }, 20s)) << follower_->Status();
  deployment_->data().Run("alter table links rename to links_away");
  EXPECT_TRUE(Eventually([&] { return follower_->Status().rfind(kDatabaseUnreadText, 0) == 0; }, 20s))
      << follower_->Status();
  std::this_thread::sleep_for(4 * ConsoleFollower::kPollPeriod);  // periods that fail alike
  deployment_->data().Run("alter table links_away rename to links");
  EXPECT_TRUE(Eventually([&] { return follower_->Status() == kNoServerText; }, 20s)) << follower_->Status();
  const auto told = [&](const std::string& start) {
    const auto lines = sink_.Lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(start, 0) == 0; });
  };
  // The look that sets the status tells the end of the problem just after it.
  EXPECT_TRUE(Eventually([&] { return told("The console reads the database again") > 0; }, 20s));
  std::this_thread::sleep_for(2 * ConsoleFollower::kPollPeriod);  // looks that work alike
  EXPECT_EQ(told("The console cannot read the database"), 1);
  EXPECT_EQ(told("The console reads the database again"), 1);
}

TEST_P(ConsoleFollowerTest, ShowsWhatTheServerTakesAndItsTrackersIdleOnceItDied) {
  StartServer();
  Follow();
  ASSERT_TRUE(Eventually([&] { return follower_->Status() == std::string(kFollowingText) + ": " + kNode; }, 20s))
      << follower_->Status();
  // The server publishes to consoles from its next period on: the tracker keeps reporting.
  ReportingFleet fleet(server_->port(), deployment_->trackers());
  EXPECT_TRUE(Eventually([&] { return Heard("0."); }, 30s)) << LogExcerpt(server_->Stderr());
  EXPECT_TRUE(Eventually([&] { return ShownLink() == LinkState::kPeriodic; }, 20s));
  const TrackerRecord shown = *registry_->FindByImei(Imei());
  ASSERT_FALSE(shown.track.reports.empty()) << "the report is on the live track the map draws";
  EXPECT_EQ(shown.track.reports.back().trackerName, shown.name);
  EXPECT_EQ(shown.track.reports.back().latitude, "25.04000");
  const auto statusCalls = sink_.TrackerStatus();
  EXPECT_NE(std::find(statusCalls.begin(), statusCalls.end(), Imei()), statusCalls.end());

  server_->Kill();
  fleet.Stop();
  EXPECT_TRUE(Eventually([&] { return ShownLink() == LinkState::kIdle; }, kStaleWait));
  EXPECT_TRUE(Eventually([&] { return follower_->Status() == kNoServerText; }, kStaleWait)) << follower_->Status();
}

TEST_P(ConsoleFollowerTest, AlarmsOfTheServersReportsAreRaised) {
  if (GetParam() == Backend::kSqlite) GTEST_SKIP() << "gpslog keeps no report kind: a SQLite console raises no alarm";
  StartServer();
  Follow();
  ASSERT_TRUE(Eventually([&] { return follower_->Status() != kLookingForServersText; }, 20s));
  const struct {
    int kind;
    const char* alarm;
  } cases[] = {{kReportGeofenceAlarm, "geofence"}, {kReportLowBattery, "low battery"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alarm);
    FakeTracker tracker(server_->port());
    int sent = 0;
    // The server publishes once it saw the console: send until the console hears one.
    const bool raised = Eventually(
        [&] {
          tracker.Send("$" + Imei() + "," + std::to_string(c.kind) + ",3,010126,120000,E12132.4000,N2502.4000,35.0,10.0,90,8," +
                       c.alarm + std::to_string(sent++) + "!");
          tracker.Receive(4, 2000);
          for (const RecordingSink::Alarm& alarm : sink_.Alarms()) {
            if (alarm.kind == c.alarm) return alarm.stored && alarm.report.imei == Imei();
          }
          return false;
        },
        30s);
    EXPECT_TRUE(raised) << LogExcerpt(server_->Stderr());
  }
}

std::string BackendTestName(const ::testing::TestParamInfo<Backend>& backend) { return BackendName(backend.param); }

INSTANTIATE_TEST_SUITE_P(Databases, ConsoleFollowerTest, ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         BackendTestName);

}  // namespace
}  // namespace norvane::test
