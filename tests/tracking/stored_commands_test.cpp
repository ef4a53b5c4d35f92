// Stored commands through the real tracking service: a command another
// program queues in table commands reaches a fake tracker over loopback, at
// once when it is connected, else with the answer to its next report; and it
// is never sent once expired, cancelled or replaced. Both databases.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <chrono>
#include <ctime>
#include <string>

#include "store/command_table.h"
#include "store/odbc_statement.h"
#include "store/position_log.h"
#include "store/tracker_registry.h"
#include "tests/gprs/eventually.h"
#include "tests/gprs/fake_tracker.h"
#include "tests/store/backend_test.h"
#include "tests/tracking/quiet_sink.h"
#include "tracking/tracking_service.h"

namespace norvane::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kImei = "356000000000220";
constexpr const char* kAck = "$OK!";
constexpr int kSilenceMs = 600;  // several delivery periods

std::string Report(int kind) {
  return "$" + std::string(kImei) + "," + std::to_string(kind) +
         ",3,120108,073000,E12130.1234,N2502.5000,10.5,3.0,100,7,A!";
}

class StoredCommandsTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    registry_ = std::make_unique<TrackerRegistry>(pool());
    TrackerRecord tracker;
    tracker.imei = kImei;
    tracker.name = "Driver";
    tracker.trackerType = kTrackerKv220Gprs;  // no line feed: the texts read as sent
    ASSERT_TRUE(registry_->Add(tracker).ok);
    log_ = std::make_unique<PositionLog>(pool());
    table_ = std::make_unique<CommandTable>(pool());
    // Another program's view of the table: its own connections.
    otherPool_ = std::make_unique<ConnectionPool>(database().source());
    elsewhere_ = std::make_unique<CommandTable>(*otherPool_);
  }
  void TearDown() override {
    service_.reset();
    BackendTest::TearDown();
  }

  void StartService() {
    service_ = std::make_unique<TrackingService>(
        *registry_, *log_, *table_, sink_,
        TrackingOptions{.journal = JournalOptions{database().folder() / "journal"}, .commandPeriod = 100ms});
    ASSERT_TRUE(service_->Start(0, INADDR_LOOPBACK)) << service_->ErrorText();
  }

  int64_t Queue(const std::string& text, int kind, int64_t ttlSeconds = 600) {
    return elsewhere_->Add(kImei, text, kind, "cli", ttlSeconds, std::time(nullptr)).id;
  }
  bool BecomesState(int64_t id, CommandState state) {
    return Eventually([&] { return elsewhere_->Find(id)->state == state; }, 10s);
  }
  TrackerRecord Tracker() { return *registry_->FindByImei(kImei); }

  std::unique_ptr<TrackerRegistry> registry_;
  std::unique_ptr<PositionLog> log_;
  std::unique_ptr<CommandTable> table_;
  std::unique_ptr<ConnectionPool> otherPool_;
  std::unique_ptr<CommandTable> elsewhere_;
  QuietSink sink_;
  std::unique_ptr<TrackingService> service_;
};

TEST_P(StoredCommandsTest, AConnectedTrackerGetsItAtOnceAndItsNextReportAnswersIt) {
  StartService();
  FakeTracker tracker(service_->Port());
  tracker.Send(Report(0));
  ASSERT_EQ(tracker.Receive(4), kAck);

  const std::string text = "$1," + std::string(kImei) + ",60!";
  const int64_t id = Queue(text, 1);
  EXPECT_EQ(tracker.Receive(text.size()), text) << "a connected tracker gets it without waiting for a report";
  ASSERT_TRUE(BecomesState(id, CommandState::kSent));
  EXPECT_GT(elsewhere_->Find(id)->sent, 0);

  tracker.Send(Report(1));
  EXPECT_EQ(tracker.Receive(4), kAck);
  EXPECT_TRUE(BecomesState(id, CommandState::kAnswered));
}

TEST_P(StoredCommandsTest, QueuedWhileTheServiceWasDownItGoesWithTheAnswerToTheNextReport) {
  const std::string text = "$0," + std::string(kImei) + "!";
  const int64_t id = Queue(text, 0);  // no service runs: as before a restart
  StartService();
  ASSERT_TRUE(Eventually([&] { return Tracker().link.pendingCommandId == id; }, 10s));

  FakeTracker tracker(service_->Port());
  tracker.Send(Report(3));  // a tracker polling for its command
  EXPECT_EQ(tracker.Receive(text.size() + 4), text + kAck);
  EXPECT_TRUE(BecomesState(id, CommandState::kSent));
  EXPECT_EQ(Tracker().link.pendingCommand, "");
}

TEST_P(StoredCommandsTest, ExpiredCancelledOrReplacedCommandsNeverGoOut) {
  StartService();
  const std::string stale = "$0," + std::string(kImei) + "!";
  const int64_t replaced = Queue(stale, 0);
  ASSERT_TRUE(Eventually([&] { return Tracker().link.pendingCommandId == replaced; }, 10s));
  const int64_t cancelled = Queue("$1," + std::string(kImei) + ",30!", 1);
  ASSERT_TRUE(BecomesState(replaced, CommandState::kCancelled)) << "the newer command replaces it";
  ASSERT_TRUE(elsewhere_->Move(cancelled, CommandState::kQueued, CommandState::kCancelled, std::time(nullptr)));
  ASSERT_TRUE(Eventually([&] { return Tracker().link.pendingCommandId == 0; }, 10s)) << "a cancel reaches the tracker";

  const int64_t expired = Queue(stale, 0, 1);
  ASSERT_TRUE(BecomesState(expired, CommandState::kExpired));
  FakeTracker tracker(service_->Port());
  tracker.Send(Report(3));
  EXPECT_EQ(tracker.Receive(4), kAck);
  EXPECT_EQ(tracker.Receive(1, kSilenceMs), "") << "nothing follows the acknowledgement";
}

// The desktop stops and starts its service while the registry stays: a command
// cancelled while the service was off must not go out of the record it waited in.
TEST_P(StoredCommandsTest, ACommandCancelledWhileTheServiceIsOffStaysUnsent) {
  StartService();
  const int64_t id = Queue("$0," + std::string(kImei) + "!", 0);
  ASSERT_TRUE(Eventually([&] { return Tracker().link.pendingCommandId == id; }, 10s));
  service_.reset();
  ASSERT_TRUE(elsewhere_->Move(id, CommandState::kQueued, CommandState::kCancelled, std::time(nullptr)));

  StartService();
  FakeTracker tracker(service_->Port());
  tracker.Send(Report(3));
  EXPECT_EQ(tracker.Receive(4), kAck);
  EXPECT_EQ(tracker.Receive(1, kSilenceMs), "") << "the cancelled command went out";
}

// Command rows are written off the answering path: with the embedded
// database write-locked by another program, the tracker still gets its command
// and its answer, and the row says "sent" once the lock is gone.
TEST_P(StoredCommandsTest, ALockedDatabaseDelaysTheRowNotTheCommand) {
  if (GetParam() != Backend::kSqlite) GTEST_SKIP() << "a write lock of the embedded database";
  StartService();
  const std::string text = "$0," + std::string(kImei) + "!";
  const int64_t id = Queue(text, 0);
  ASSERT_TRUE(Eventually([&] { return Tracker().link.pendingCommandId == id; }, 10s));
  {
    PooledConnection lock = otherPool_->Acquire();
    lock->BeginTransaction();
    lock->CreateStatement()->Execute("update commands set origin = origin where id = ?", {id});
    FakeTracker tracker(service_->Port());
    tracker.Send(Report(3));
    EXPECT_EQ(tracker.Receive(text.size() + 4), text + kAck) << "the answer waited for the database";
    lock->Rollback();
  }
  EXPECT_TRUE(BecomesState(id, CommandState::kSent));
}

NORVANE_ON_BOTH_BACKENDS(StoredCommandsTest);

}  // namespace
}  // namespace norvane::test
