// "Send Command via Skype" and "Send Command Via GPRS" through their widgets:
// the lists by tracker model and link state, the user-defined interval, the
// checks on OK and the commands they build; "Stop connection" goes out twice,
// a second apart, without blocking the window.
#include <chrono>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include "app/commands/gprs_command_dialog.h"
#include "app/commands/send_command_dialog.h"
#include "tests/app/commands/command_target_sample.h"
#include "tests/app/recording_notices.h"

namespace norvane::app {
namespace {

// One tracker of each model the lists distinguish. Bike keeps the sample's default idle link, so
// it is offered for Skype commands but not for GPRS ones. The indexes used in the tests follow
// this order.
std::vector<commands::CommandTarget> Fleet() {
  return {test::SampleTarget("Car1", "358899001234567", kTrackerKv310, LinkState::kPeriodic),
          test::SampleTarget("Bike", "358899001234568", kTrackerKv220Gprs),
          test::SampleTarget("Dog", "358899001234569", kTrackerKv220Sms, LinkState::kReporting)};
}

QStringList Items(QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

TEST(SendCommandDialogTest, ReturnModesFollowTheChosenTracker) {
  test::RecordingNotices notices;
  // The last argument names the tracker to preselect. Dog is the third entry, so a dialog that
  // merely took the first one would fail.
  SendCommandDialog send(Fleet(), {"+886", "0223456789", 0}, notices, nullptr, "Dog");
  EXPECT_EQ(send.dialog().windowTitle(), "Send Command via Skype");
  EXPECT_EQ(Items(send.trackerList()), (QStringList{"Car1", "Bike", "Dog"}));
  EXPECT_EQ(send.trackerList()->currentText(), "Dog");
  EXPECT_EQ(Items(send.returnModeList()), (QStringList{"SMS Immediate Report", "SMS Perior Report", "SMS Stop Report"}));

  send.trackerList()->setCurrentIndex(0);
  EXPECT_EQ(Items(send.returnModeList()),
            (QStringList{"SMS Immediate Report", "SMS Perior Report", "SMS Stop Report", "Voice Monitor",
                         "GPRS Immediate report", "GPRS Period report"}));
  // Changing the tracker refills the list and puts the selection back on its first entry.
  EXPECT_EQ(send.returnModeList()->currentIndex(), 0);
  send.trackerList()->setCurrentIndex(1);
  EXPECT_EQ(Items(send.returnModeList()), QStringList{"GPRS Immediate report"});
  // Fourteen entries make 13 the last index, the one that opens the field for a typed interval.
  EXPECT_EQ(send.intervalList()->count(), 14);
  EXPECT_EQ(send.intervalList()->itemText(13), "User defined");

  send.dialog().Ok();
  ASSERT_TRUE(send.command());
  // The single entry of a KV-220-GPRS is mode 4: "?8".
  EXPECT_EQ(send.command()->text, "?8,358899001234568,+886223456789!");
  // The destination is built the same way from the tracker's own prefix and phone: +886 and
  // 0912345678.
  EXPECT_EQ(send.command()->destination, "+886912345678");
}

TEST(SendCommandDialogTest, UserDefinedIntervalIsUsedWithTheLastEntry) {
  test::RecordingNotices notices;
  SendCommandDialog send(Fleet(), {"+886", "0223456789", 1}, notices, nullptr, "Car1");
  // Typing is possible only while the "User defined" entry is chosen; the dialog opens on another
  // one.
  EXPECT_FALSE(send.userDefinedEdit()->isEnabled());
  send.returnModeList()->setCurrentIndex(1);  // SMS period report
  send.intervalList()->setCurrentIndex(13);
  EXPECT_TRUE(send.userDefinedEdit()->isEnabled());
  send.userDefinedEdit()->setText("4");  // below 5 seconds
  send.timesEdit()->setText("7");
  send.dialog().Ok();
  EXPECT_EQ(notices.messages, QStringList{"Please enter an integer between 5 and 86400."});
  // A refused OK leaves no command behind, and the same dialog can be corrected and confirmed
  // again below.
  EXPECT_FALSE(send.command());

  send.userDefinedEdit()->setText("600");
  send.dialog().Ok();
  ASSERT_TRUE(send.command());
  // 600 is the typed interval and 7 the number typed into the times field.
  EXPECT_EQ(send.command()->text, "?1,358899001234567,600,7,1,+886223456789!");
}

TEST(SendCommandDialogTest, NoTrackerChosenSendsNothingAndSaysNothing) {
  test::RecordingNotices notices;
  SendCommandDialog send({}, {"+886", "0223456789", 0}, notices);
  send.dialog().Ok();
  EXPECT_FALSE(send.command());
  // The dialog must not close as accepted, or a caller could take it for a confirmed command.
  EXPECT_NE(send.dialog().result(), QDialog::Accepted);
  EXPECT_TRUE(notices.messages.isEmpty());
}

// Records what GPRS command delivery was handed, and when.
class RecordingGprs : public commands::GprsCommandSender {
 public:
  void SendGprsCommand(const std::string& imei, const std::string& text, int mode, int ttlSeconds) override {
    // The call carries no repeat count, so the fourth member is always filled with 1. Comparisons
    // with `sent` therefore say nothing about the count in the dispatch.
    sent.push_back({imei, text, mode, 1, ttlSeconds});
    // `clock` must be started before the first delivery for these times to mean anything.
    at.push_back(clock.elapsed());
  }
  std::vector<commands::GprsDispatch> sent;
  std::vector<qint64> at;
  QElapsedTimer clock;
};

TEST(GprsCommandDialogTest, ListsConnectedTrackersAndAsksForAMode) {
  // The sample's link is idle by default, so this fleet has trackers but none that is connected.
  const auto bike = test::SampleTarget("Bike", "358899001234568", kTrackerKv220Gprs);
  EXPECT_EQ(commands::GprsCommandDialogModel::OpenProblem({bike}),
            "No connected tracker");
  test::RecordingNotices notices;
  GprsCommandDialog gprs(Fleet(), notices, nullptr, "Dog");
  EXPECT_EQ(gprs.dialog().windowTitle(), "Send Command Via GPRS");
  // Both periodic and reporting links count as connected; idle Bike is left out.
  EXPECT_EQ(Items(gprs.trackerList()), (QStringList{"Car1", "Dog"}));
  EXPECT_EQ(gprs.trackerList()->currentText(), "Dog");
  EXPECT_EQ(Items(gprs.modeList()), (QStringList{"GPRS Immediate report", "GPRS Period report", "Stop connection",
                                                 "Stop connection and set period report"}));
  // No mode has been chosen yet, so OK must refuse even though a tracker is preselected.
  gprs.dialog().Ok();
  EXPECT_EQ(notices.messages, QStringList{"Please select tracker name or report mode"});
  EXPECT_FALSE(gprs.dispatch());

  gprs.modeList()->setCurrentIndex(3);
  gprs.intervalEdit()->setText("90");
  EXPECT_EQ(gprs.ttlEdit()->text(), "3600") << "the COMMANDTTL setting, to change per command";
  struct Case {
    const char* ttl;
    const char* message;  // empty: sent
  };
  const Case cases[] = {
      {"0", "Please enter an integer between 1 and 2592000."},
      {"2592001", "Please enter an integer between 1 and 2592000."},
      {"120", ""},
  };
  // All cases run on one dialog. The accepted value comes last, so the dispatch checked afterwards
  // is the one it produced.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ttl);
    notices.messages.clear();
    gprs.ttlEdit()->setText(c.ttl);
    gprs.dialog().Ok();
    // An empty message stands for no notice at all, not for a notice with empty text.
    EXPECT_EQ(notices.messages, c.message[0] ? QStringList{c.message} : QStringList{});
  }
  ASSERT_TRUE(gprs.dispatch());
  // Mode index 3 gives both "$3" and the mode number 3; 90 is the typed interval and 120 the last
  // lifetime tried.
  EXPECT_EQ(*gprs.dispatch(), (commands::GprsDispatch{"358899001234569", "$3,358899001234569,90!", 3, 1, 120}));
}

TEST(GprsCommandDialogTest, StopConnectionGoesOutTwiceASecondApartWhileTheWindowRuns) {
  test::RecordingNotices notices;
  GprsCommandDialog gprs(Fleet(), notices, nullptr, "Car1");
  gprs.modeList()->setCurrentIndex(2);
  gprs.dialog().Ok();
  ASSERT_TRUE(gprs.dispatch());

  RecordingGprs sender;
  // Lives until the end of the test, so it is still there when the delayed repeat is due.
  QObject context;
  sender.clock.start();
  DeliverGprsDispatchLater(sender, *gprs.dispatch(), &context);
  ASSERT_EQ(sender.sent.size(), 1u);  // the first at once, the repeat later: no blocking wait
  EXPECT_EQ(sender.sent[0], (commands::GprsDispatch{"358899001234567", "$2,358899001234567!", 2, 1, 3600}));
  // The repeat arrives through the event loop, which qWaitFor keeps running. Ten seconds is only
  // the upper limit for a slow machine.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sender.sent.size() == 2; }, 10000));
  EXPECT_EQ(sender.sent[1], sender.sent[0]);
  // Qt's coarse timers may fire up to 5 percent early, which is 50 ms for a pause of one second.
  EXPECT_GE(sender.at[1] - sender.at[0], commands::kStopRepeatPauseMs - 50);
}

}  // namespace
}  // namespace norvane::app
