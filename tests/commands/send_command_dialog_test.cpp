// The "Send Command via Skype" dialog model.
#include "operator_models/send_command_dialog_model.h"

#include <gtest/gtest.h>

#include "operator_models/setup_precondition.h"

namespace norvane::commands {
namespace {

// The records share one phone number, so the same destination is expected whichever tracker is
// picked.
CommandTarget Tracker(const char* name, int type, const char* imei) {
  CommandTarget target;
  target.name = name;
  target.trackerType = type;
  target.imei = imei;
  target.prefix = "+886";
  target.phone = "0912345678";
  return target;
}

class SendCommandDialogTest : public ::testing::Test {
 protected:
  // The order matters: the tests select by position and change `trackers_[2]`, the KV-310,
  // directly.
  std::vector<CommandTarget> trackers_ = {Tracker("gprs", kTrackerKv220Gprs, "111111111111111"),
                                          Tracker("sms", kTrackerKv220Sms, "222222222222222"),
                                          Tracker("kv310", kTrackerKv310, "333333333333333")};
  CentreSettings centre_{"+886", "0223456789", 0};
};

TEST_F(SendCommandDialogTest, ListsEveryTrackerAndSelectsTheOneItWasOpenedFor) {
  SendCommandDialogModel model(trackers_, centre_, "sms");
  EXPECT_EQ(model.TrackerNames(), (std::vector<std::string>{"gprs", "sms", "kv310"}));
  EXPECT_EQ(model.SelectedTracker(), 1);
  EXPECT_EQ(model.SelectedReturnMode(), 0);
  // Opened without a name, the dialog has no tracker selected, which is -1 and not the first
  // entry.
  EXPECT_EQ(SendCommandDialogModel(trackers_, centre_).SelectedTracker(), -1);
}

TEST_F(SendCommandDialogTest, RebuildsTheReturnModesByModel) {
  SendCommandDialogModel model(trackers_, centre_);
  model.SelectTracker(0);
  EXPECT_EQ(model.ReturnModes(), (std::vector<std::string>{"GPRS Immediate report"}));
  model.SelectTracker(1);
  EXPECT_EQ(model.ReturnModes(),
            (std::vector<std::string>{"SMS Immediate Report", "SMS Perior Report", "SMS Stop Report"}));
  // Entry 2 would also be valid in the KV-310's list of six, so the 0 expected below shows that
  // changing the tracker resets the choice rather than just keeping it within range.
  model.SelectReturnMode(2);
  model.SelectTracker(2);
  EXPECT_EQ(model.ReturnModes().size(), 6u);
  EXPECT_EQ(model.ReturnModes()[5], "GPRS Period report");
  EXPECT_EQ(model.SelectedReturnMode(), 0);
}

TEST_F(SendCommandDialogTest, WithoutATrackerSendsNothing) {
  const SmsCommandResult result = SendCommandDialogModel(trackers_, centre_).Send();
  // Both parts are empty: there is no command, and no message to show either.
  EXPECT_TRUE(result.message.empty());
  EXPECT_FALSE(result.command);
}

struct SendCase {
  const char* tracker;
  int mode;
  int reportFormat;
  int intervalIndex;
  const char* expected;
};

TEST_F(SendCommandDialogTest, BuildsTheCommandOfEachMode) {
  // `mode` is the position in the list of the chosen model, not the number after the "?". On a
  // KV-310 positions 0 to 2 give ?0 to ?2, but 3 gives ?6, 4 gives ?8 and 5 gives ?9.
  const SendCase cases[] = {
      // A KV-220-GPRS's single entry is mode 4.
      {"gprs", 0, 0, 0, "?8,111111111111111,+886223456789!"},
      // The format digit is 1 for a KV-220-SMS even with the TEXT setting.
      {"sms", 0, 0, 0, "?0,222222222222222,1,+886223456789!"},
      {"kv310", 0, 0, 0, "?0,333333333333333,0,+886223456789!"},
      {"kv310", 0, 1, 0, "?0,333333333333333,1,+886223456789!"},
      {"kv310", 1, 0, 2, "?1,333333333333333,180,7,0,+886223456789!"},
      {"kv310", 1, 0, 13, "?1,333333333333333,45,7,0,+886223456789!"},
      {"kv310", 2, 0, 0, "?2,333333333333333,+886223456789!"},
      {"kv310", 3, 0, 0, "?6,333333333333333,+886223456789!"},
      {"kv310", 4, 0, 0, "?8,333333333333333,+886223456789!"},
      {"kv310", 5, 0, 9, "?9,333333333333333,3600,+886223456789!"},
  };
  for (const SendCase& c : cases) {
    SendCommandDialogModel model(trackers_, {"+886", "0223456789", c.reportFormat}, c.tracker);
    model.SelectReturnMode(c.mode);
    // The index picks a fixed interval: 2 gives 180 seconds and 9 gives 3600. Index 13 is the
    // user-defined entry, which takes the 45 set below.
    model.intervalIndex = c.intervalIndex;
    // Set for every case, but only the "?1" commands carry the 7.
    model.reportCount = 7;
    model.userDefinedSeconds = 45;
    const SmsCommandResult result = model.Send();
    // Has to stop the test here, because the lines below read the command.
    ASSERT_TRUE(result.command) << c.expected << ": " << result.message;
    EXPECT_EQ(result.command->text, c.expected);
    // The prefix replaces the leading zero: "+886" and "0912345678" give "+886912345678".
    EXPECT_EQ(result.command->destination, "+886912345678");
  }
}

TEST_F(SendCommandDialogTest, KeepsTheCentreZeroWithoutPrefixAndPrefersTheDefaultNumber) {
  SendCommandDialogModel withoutPrefix(trackers_, {"", "0223456789", 0}, "kv310");
  // With no prefix to put in front, the zero stays. With "+886" the same number is sent as
  // "+886223456789".
  EXPECT_EQ(withoutPrefix.Send().command->text, "?0,333333333333333,0,0223456789!");

  // Changed before the model is built from the list. An enabled default number takes the place of
  // the centre number and is sent as it stands.
  trackers_[2].enableDefault = 1;
  trackers_[2].defaultNumber = "+886955555555";
  SendCommandDialogModel withDefault(trackers_, centre_, "kv310");
  EXPECT_EQ(withDefault.Send().command->text, "?0,333333333333333,0,+886955555555!");
}

TEST_F(SendCommandDialogTest, RejectsNumbersOutOfRange) {
  SendCommandDialogModel model(trackers_, centre_, "kv310");
  // The first return mode is selected and its "?0" command carries neither count nor seconds, yet
  // both fields are checked before anything is built.
  model.reportCount = 1001;
  EXPECT_EQ(model.Send().message, "Please enter an integer between 0 and 1000.");
  // 1000 is the highest count accepted, so the next message can only be about the seconds. Those
  // are tried just outside both limits, at 4 and 86401, and then on the upper one.
  model.reportCount = 1000;
  model.userDefinedSeconds = 4;
  EXPECT_EQ(model.Send().message, "Please enter an integer between 5 and 86400.");
  model.userDefinedSeconds = 86401;
  EXPECT_FALSE(model.Send().command);
  model.userDefinedSeconds = 86400;
  EXPECT_TRUE(model.Send().command);
}

TEST_F(SendCommandDialogTest, RefusesIncompleteRecordsAndGrammarCharacters) {
  trackers_[2].phone.clear();
  EXPECT_EQ(SendCommandDialogModel(trackers_, centre_, "kv310").Send().message, kIncompleteTrackerMessage);
  // The phone number is restored so that the "!" is the only thing left to refuse. That character
  // closes a command, so inside a number it would end the text early.
  trackers_[2].phone = "0912345678";
  trackers_[2].enableDefault = 1;
  trackers_[2].defaultNumber = "+886!9";
  const SmsCommandResult result = SendCommandDialogModel(trackers_, centre_, "kv310").Send();
  EXPECT_FALSE(result.command);
  EXPECT_NE(result.message.find("must not contain"), std::string::npos);
}

}  // namespace
}  // namespace norvane::commands
