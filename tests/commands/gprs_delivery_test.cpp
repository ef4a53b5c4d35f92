// GPRS commands from the dialog model to a fake tracker on loopback, through
// the real report intake and GPRS service, and "Disconnect tracker" applied
// to tracker records.
#include "tracking/gprs_command_delivery.h"

#include <gtest/gtest.h>
#include <netinet/in.h>

#include "gprs/gprs_service.h"
#include "operator_models/gprs_command_dialog_model.h"
#include "protocol/commands/gprs_command_texts.h"
#include "tests/gprs/fake_tracker.h"
#include "tests/tracking/quiet_sink.h"
#include "tests/store/test_data_source.h"

namespace norvane::commands {
namespace {

constexpr const char* kKv310Imei = "356000000000310";
constexpr const char* kKv220Imei = "356000000000220";

// The second field, `kind`, is what steers the link: with 2 the tests find the tracker in
// `kPeriodic` afterwards. The remaining fields are fixed, so two reports differ only in IMEI and
// kind.
std::string Report(const std::string& imei, int kind) {
  return "$" + imei + "," + std::to_string(kind) + ",3,120108,073000,E12130.1234,N2502.5000,10.5,3.0,100,7,A!";
}

class GprsDeliveryTest : public ::testing::Test {
 protected:
  GprsDeliveryTest() : pool_(database_.source()), registry_(pool_), log_(pool_) {}

  void SetUp() override {
    TrackerRecord kv310;
    kv310.imei = kKv310Imei;
    kv310.name = "Walker";
    kv310.prefix = "+886";
    kv310.phone = "912345678";
    kv310.trackerType = kTrackerKv310;
    ASSERT_TRUE(registry_.Add(kv310).ok);
    // The copy keeps prefix and phone, so the two records are told apart by IMEI, name and tracker
    // type alone. The type decides whether a line feed ends what the tracker is sent.
    TrackerRecord kv220 = kv310;
    kv220.imei = kKv220Imei;
    kv220.name = "Driver";
    kv220.trackerType = kTrackerKv220Gprs;
    ASSERT_TRUE(registry_.Add(kv220).ok);
    // Port 0 lets the system choose a free port, so runs side by side do not collide; the tests
    // ask `service_.Port()` for the number they got.
    ASSERT_TRUE(service_.Start(0, &intake_, INADDR_LOOPBACK)) << service_.ErrorText();
  }

  // The dialog as the operator fills it, for the tracker `name`.
  GprsDispatch Dispatch(const std::string& name, int mode) {
    // The snapshot is taken on each call, so the dialog judges the link state of that moment. A
    // test has to bring the tracker into a connected state before it calls this.
    GprsCommandDialogModel dialog(CommandTargetsOf(registry_.Snapshot()), name);
    dialog.selectedMode = mode;
    dialog.intervalSeconds = 60;
    const GprsCommandResult result = dialog.Ok();
    EXPECT_TRUE(result.dispatch) << result.message;
    // A refusal has already failed the expectation above; the empty dispatch only avoids reading
    // an optional that holds nothing.
    return result.dispatch.value_or(GprsDispatch{});
  }
  // Writes the text once. Repeating it `sendCount` times is left to the caller.
  void Send(const GprsDispatch& dispatch) { intake_.SendGprsCommand(dispatch.imei, dispatch.text, dispatch.mode); }

  // Members are built from top to bottom and destroyed in reverse. Each one is handed those above
  // it, and `service_` must stay last so that it is gone before the intake it was given a pointer
  // to.
  test::TestDataSource database_{test::Backend::kSqlite};
  ConnectionPool pool_;
  TrackerRegistry registry_;
  PositionLog log_;
  test::QuietSink sink_;
  ReportIntake intake_{registry_, log_, sink_, 8, JournalOptions{database_.folder() / "journal"}};
  gprs::GprsService service_;
};

TEST_F(GprsDeliveryTest, StopConnectionGoesOutTwiceASecondApartAndLeavesTheWaitMarker) {
  test::FakeTracker tracker(service_.Port());
  tracker.Send(Report(kKv220Imei, 2));
  // Waiting for the acknowledgement first makes sure the report has been taken in before the
  // registry is read.
  ASSERT_EQ(tracker.Receive(4), "$OK!");
  ASSERT_EQ(registry_.FindByImei(kKv220Imei)->link.state, LinkState::kPeriodic);

  const GprsDispatch stopDispatch = Dispatch("Driver", kGprsStopConnection);
  ASSERT_EQ(stopDispatch.sendCount, kStopRepeatCount);
  for (int i = 0; i < stopDispatch.sendCount; ++i) Send(stopDispatch);
  const std::string stop = "$2,356000000000220!";
  // Asking for both copies at once, 2 x 19 bytes, also shows that nothing stands between them,
  // such as a line feed.
  EXPECT_EQ(tracker.Receive(2 * stop.size()), stop + stop);
  // After a stop written on a live connection only the marker "2" stays behind. A whole command
  // text in this field means that it still waits to be sent.
  EXPECT_EQ(registry_.FindByImei(kKv220Imei)->link.pendingCommand, "2");
}

TEST_F(GprsDeliveryTest, AKv310GetsALineFeedAndAnIdleTrackerItsCommandWithTheNextReport) {
  test::FakeTracker tracker(service_.Port());
  tracker.Send(Report(kKv310Imei, 0));
  // Five bytes rather than four: a KV-310 gets a line feed after the acknowledgement too.
  ASSERT_EQ(tracker.Receive(5), "$OK!\n");
  Send(Dispatch("Walker", kGprsPeriodReport));
  const std::string period = "$1,356000000000310,60!\n";
  EXPECT_EQ(tracker.Receive(period.size()), period);

  // Offered only while connected: the dialog's list follows the link state.
  registry_.UpdateByImei(kKv220Imei, [](TrackerRecord& record) { record.link.state = LinkState::kAwaitingCommand; });
  Send(Dispatch("Driver", kGprsImmediateReport));
  // No connection is open for this tracker, so the whole text is stored until it reports.
  EXPECT_EQ(registry_.FindByImei(kKv220Imei)->link.pendingCommand, "$0,356000000000220!");
  test::FakeTracker driver(service_.Port());
  driver.Send(Report(kKv220Imei, 3));
  // The stored command goes out ahead of the acknowledgement of the report that released it, and
  // the field is empty afterwards.
  const std::string queuedThenAck = "$0,356000000000220!$OK!";
  EXPECT_EQ(driver.Receive(queuedThenAck.size()), queuedThenAck);
  EXPECT_EQ(registry_.FindByImei(kKv220Imei)->link.pendingCommand, "");
}

TEST_F(GprsDeliveryTest, DisconnectTrackerWritesTheStopTextWithoutALineFeed) {
  test::FakeTracker tracker(service_.Port());
  tracker.Send(Report(kKv310Imei, 2));
  ASSERT_EQ(tracker.Receive(5), "$OK!\n");
  ASSERT_EQ(registry_.FindByImei(kKv310Imei)->link.state, LinkState::kPeriodic);

  DisconnectTracker(registry_, intake_, kKv310Imei, PlanDisconnect(kKv310Imei, LinkState::kPeriodic));
  const std::string stop = "$2,356000000000310!";
  // Reads exactly the stop text. A line feed behind it would stay unread and turn up at the front
  // of the next receive, which expects "$OK!\n".
  EXPECT_EQ(tracker.Receive(stop.size()), stop);
  EXPECT_EQ(registry_.FindByImei(kKv310Imei)->link.pendingCommand, "2");

  // The next report only clears the wait marker: no acknowledgement follows.
  tracker.Send(Report(kKv310Imei, 1));
  tracker.Send(Report(kKv310Imei, 2));
  EXPECT_EQ(tracker.Receive(5), "$OK!\n");
  EXPECT_EQ(registry_.FindByImei(kKv310Imei)->link.pendingCommand, "");
}

TEST_F(GprsDeliveryTest, AfterAnImeiEditACommandWaitsForTheTrackerUnderItsNewImei) {
  test::FakeTracker tracker(service_.Port());
  tracker.Send(Report(kKv220Imei, 2));
  ASSERT_EQ(tracker.Receive(4), "$OK!");
  TrackerRecord corrected = *registry_.FindByImei(kKv220Imei);
  corrected.imei = "356000000000221";
  ASSERT_TRUE(registry_.Edit(kKv220Imei, corrected).ok);

  // The old connection is still open at this point. The edited record makes the new IMEI known,
  // but the connection was opened under the old one, so the command has to wait.
  const CommandOutcome outcome = intake_.SendGprsCommand("356000000000221", "$0,356000000000221!", 0);
  EXPECT_TRUE(outcome.known);
  EXPECT_FALSE(outcome.sentNow) << "written on the connection of the IMEI it no longer has";
  EXPECT_EQ(registry_.FindByImei("356000000000221")->link.pendingCommand, "$0,356000000000221!");
  // Even one byte on the old connection would fail this.
  EXPECT_EQ(tracker.Receive(1, 300), "");

  test::FakeTracker correctedTracker(service_.Port());
  correctedTracker.Send(Report("356000000000221", 3));
  // 19 bytes of stored command plus 4 of acknowledgement make 23.
  EXPECT_EQ(correctedTracker.Receive(23), "$0,356000000000221!$OK!");
}

TEST(ApplyDisconnectPlanTest, ChangesTheRecordByLinkState) {
  for (LinkState state : {LinkState::kReporting, LinkState::kPeriodic, LinkState::kAwaitingCommand}) {
    TrackerRecord record;
    record.imei = kKv310Imei;
    record.link.state = state;
    record.link.connection = 42;
    const TrackerConnectionId writeOn = ApplyDisconnectPlan(record, PlanDisconnect(record.imei, state));
    SCOPED_TRACE(static_cast<int>(state));
    // Zero means there is no connection to write on now. A tracker awaiting a command gets the
    // full stop text stored and its close flag set instead; the other two states hand back
    // connection 42.
    EXPECT_EQ(writeOn, state == LinkState::kAwaitingCommand ? 0u : 42u);
    EXPECT_EQ(record.link.pendingCommand, state == LinkState::kReporting  ? ""
                                     : state == LinkState::kPeriodic ? "2"
                                                                     : "$2,356000000000310!");
    EXPECT_EQ(record.link.pendingCloseFlag, state == LinkState::kAwaitingCommand ? 1 : 0);
  }
}

}  // namespace
}  // namespace norvane::commands
