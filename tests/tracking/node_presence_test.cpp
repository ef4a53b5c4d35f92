// A server node telling the others through the database, with the real
// tracking service on loopback: a tracker's link row lasts as long as its
// connection, a clean stop takes the node's rows with it, and while a console
// follows (PostgreSQL) the reports the node answers are announced to it.
#include "tracking/node_presence.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/command_table.h"
#include "store/pg_notification_listener.h"
#include "store/position_log.h"
#include "store/tracker_registry.h"
#include "tests/gprs/eventually.h"
#include "tests/gprs/fake_tracker.h"
#include "tests/store/backend_test.h"
#include "tests/tracking/quiet_sink.h"
#include "tracking/report_payload.h"
#include "tracking/tracking_service.h"

namespace norvane::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kImei = "356000000000330";
constexpr const char* kNode = "node-under-test";

// The number goes into the last field, so reports that are otherwise equal can be told apart.
std::string Report(int number) {
  return "$" + std::string(kImei) + ",1,3,120108,073000,E12130.1234,N2502.5000,10.5,3.0,100,7," +
         std::to_string(number) + "!";
}

class NodePresenceTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    // The tracker is registered before the service starts, since a report from an unknown IMEI
    // gets no answer and the tests wait for "$OK!".
    registry_ = std::make_unique<TrackerRegistry>(pool());
    TrackerRecord tracker;
    tracker.imei = kImei;
    tracker.name = "Courier";
    tracker.trackerType = kTrackerKv220Gprs;
    ASSERT_TRUE(registry_->Add(tracker).ok);
    log_ = std::make_unique<PositionLog>(pool());
    commands_ = std::make_unique<CommandTable>(pool());
    const int64_t now = std::time(nullptr);
    // The node's own row has to exist before its presence starts; the test does here what a server
    // does when it takes its name.
    ASSERT_TRUE(NodeTable(pool()).Claim({kNode, kServerRole, ThisHostName(), getpid(), now, now}));
    presence_ = std::make_unique<NodePresence>(pool(), kNode, getpid(), [](const std::string&) {});
    // The service gets a bare pointer to the presence, so the presence has to live longer.
    // TearDown therefore ends the service first.
    service_ = std::make_unique<TrackingService>(
        *registry_, *log_, *commands_, sink_,
        TrackingOptions{.journal = JournalOptions{database().folder() / "journal"}, .links = presence_.get()});
    // Port 0 lets the system choose a free port; the tests ask Port() for it.
    ASSERT_TRUE(service_->Start(0, INADDR_LOOPBACK)) << service_->ErrorText();
  }
  void TearDown() override {
    service_.reset();
    presence_.reset();
    BackendTest::TearDown();
  }

  // Reads the table anew at each call with the current time, so it can be polled.
  std::vector<LinkRow> Links() { return LinkTable(pool()).Live(std::time(nullptr)); }

  std::unique_ptr<TrackerRegistry> registry_;
  std::unique_ptr<PositionLog> log_;
  std::unique_ptr<CommandTable> commands_;
  QuietSink sink_;
  std::unique_ptr<NodePresence> presence_;
  std::unique_ptr<TrackingService> service_;
};

TEST_P(NodePresenceTest, ALinkRowLastsAsLongAsItsConnection) {
  // Taken before the connection opens, as the lower bound for the connection time in the row.
  const int64_t before = std::time(nullptr);
  {
    FakeTracker tracker(service_->Port());
    tracker.Send(Report(1));
    ASSERT_EQ(tracker.Receive(4), "$OK!");
    std::vector<LinkRow> links;
    // The answer may arrive before the row is written, so the table is polled. The assignment
    // inside the condition keeps the very rows that met it for the checks below.
    ASSERT_TRUE(Eventually([&] { return (links = Links()).size() == 1; }, 10s));
    EXPECT_EQ(links[0].imei, kImei);
    EXPECT_EQ(links[0].node, kNode);
    EXPECT_GE(links[0].connectedSince, before);
    EXPECT_GE(links[0].lastReport, links[0].connectedSince);
  }
  EXPECT_TRUE(Eventually([&] { return Links().empty(); }, 10s)) << "the closed connection's row goes";

  // A second connection puts a row back, so that the clean stop has something to remove.
  FakeTracker back(service_->Port());
  back.Send(Report(2));
  ASSERT_EQ(back.Receive(4), "$OK!");
  ASSERT_TRUE(Eventually([&] { return Links().size() == 1; }, 10s));
  // The service stops before the presence ends. The table is then read once, without polling: the
  // rows must be gone by the time the presence is destroyed.
  service_->Stop();
  presence_.reset();
  EXPECT_TRUE(Links().empty()) << "a clean stop takes the node's links with it";
  EXPECT_FALSE(NodeTable(pool()).Find(kNode)) << "and frees its name";
}

TEST_P(NodePresenceTest, AnsweredReportsAreAnnouncedWhileAConsoleFollows) {
  if (GetParam() != Backend::kPostgres) GTEST_SKIP() << "SQLite consoles read the table; nothing is announced";
  std::mutex lock;
  std::vector<PositionReport> heard;
  auto listener = ListenIfPostgreSql(pool(), {kReportsChannel}, [&](const std::string& channel, const std::string& payload) {
    if (channel != kReportsChannel) return;
    std::lock_guard hold(lock);
    // Tests running beside this one on the same server announce their own trackers.
    for (PositionReport& report : DecodeReportPayload(payload))
      if (report.imei == kImei) heard.push_back(std::move(report));
  });
  const auto heardCount = [&] {
    std::lock_guard hold(lock);
    return heard.size();
  };
  FakeTracker tracker(service_->Port());
  tracker.Send(Report(1));
  ASSERT_EQ(tracker.Receive(4), "$OK!");
  std::this_thread::sleep_for(1500ms);  // past the node's look at who follows
  EXPECT_EQ(heardCount(), 0u) << "nobody follows: nothing is announced";

  const int64_t now = std::time(nullptr);
  ASSERT_TRUE(NodeTable(pool()).Claim({"console-test", kConsoleRole, ThisHostName(), getpid(), now, now}));
  int number = 2;
  EXPECT_TRUE(Eventually([&] {
    tracker.Send(Report(number++));
    return tracker.Receive(4) == "$OK!" && heardCount() > 0;
  }, 10s));
  // Links are kept by the second, but a console draws every report: all of
  // a quick run within one second are announced, not only the first.
  const size_t before = heardCount();
  constexpr size_t kQuickRun = 5;
  for (size_t i = 0; i < kQuickRun; ++i) {
    tracker.Send(Report(number++));
    ASSERT_EQ(tracker.Receive(4), "$OK!");
  }
  EXPECT_TRUE(Eventually([&] { return heardCount() >= before + kQuickRun; }, 10s))
      << heardCount() - before << " of " << kQuickRun << " announced";
  std::lock_guard hold(lock);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().imei, kImei);
  EXPECT_EQ(heard.back().latitude, "25.04167");
}

NORVANE_ON_BOTH_BACKENDS(NodePresenceTest);

}  // namespace
}  // namespace norvane::test
