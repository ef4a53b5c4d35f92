// The KV-310 "?7" setup dialogs: the checks before they open, their OK
// checks, the commands they build and the record update after sub-code 1.
#include <gtest/gtest.h>

#include "operator_models/setup_device_dialogs.h"
#include "operator_models/setup_precondition.h"
#include "operator_models/setup_report_dialogs.h"

namespace norvane::commands {
namespace {

class SetupDialogTest : public ::testing::Test {
 protected:
  SetupDialogTest() {
    target_.imei = "358899001234567";
    target_.name = "Truck 7";
    target_.prefix = "+886";
    target_.phone = "0912345678";
  }
  // Reads `target_` at the time of the call, so a test can change the record between two calls and
  // see the effect on the same dialog.
  SmsCommandResult Prepare(const SetupDialogModel& dialog) const { return PrepareSetupCommand(dialog, target_, centre_); }

  CommandTarget target_;
  // The third value is the report format, which turns up as the 1 in the parking command.
  CentreSettings centre_{"+886", "0223456789", 1};
};

TEST_F(SetupDialogTest, PreconditionsNeedTheCentreNumberAndACompleteRecord) {
  EXPECT_EQ(SetupPreconditionProblem(centre_, target_), "");
  // A missing prefix is refused here, while the send-command dialog accepts one and keeps the
  // number's leading zero.
  EXPECT_EQ(SetupPreconditionProblem({"", "0223456789", 0}, target_), kBasicSetupErrorMessage);
  EXPECT_EQ(SetupPreconditionProblem({"+886", "", 0}, target_), kBasicSetupErrorMessage);
  // The plus sign turns each lambda into a plain function pointer. Without it every lambda has a
  // type of its own and the braces could not form one list. The two IMEIs have 14 and 16 digits,
  // one to either side of the 15 required.
  for (auto spoil : {+[](CommandTarget& t) { t.imei = "35889900123456"; },
                     +[](CommandTarget& t) { t.imei = "3588990012345678"; },
                     +[](CommandTarget& t) { t.prefix.clear(); }, +[](CommandTarget& t) { t.phone.clear(); }}) {
    // Each case spoils a fresh copy, so exactly one field is wrong at a time.
    CommandTarget incomplete = target_;
    spoil(incomplete);
    EXPECT_EQ(SetupPreconditionProblem(centre_, incomplete), kIncompleteTrackerMessage);
    const SmsCommandResult connect = ConnectTrackerCommand(centre_, incomplete);
    EXPECT_EQ(connect.message, kIncompleteTrackerMessage);
    EXPECT_FALSE(connect.command);
  }
}

TEST_F(SetupDialogTest, ConnectTrackerSendsQuestionEightToTheTracker) {
  const SmsCommandResult result = ConnectTrackerCommand(centre_, target_);
  ASSERT_TRUE(result.command);
  EXPECT_EQ(*result.command, (SmsCommand{"+886912345678", "?8,358899001234567,+886223456789!"}));
}

TEST_F(SetupDialogTest, TitlesCarryTheTrackerName) {
  // Titles are compared as exact text, spacing included: this one and the next have two spaces
  // after the colon, the others one.
  EXPECT_EQ(ReturnNumberDialogModel().Title("Truck 7"), "Default report number setup :  Truck 7");
  EXPECT_EQ(FixingTimeDialogModel().Title("Truck 7"), "Maximun GPS fixing time :  Truck 7");
  EXPECT_EQ(ReportModeDialogModel().Title("Truck 7"), "Report mod setup : Truck 7");
  EXPECT_EQ(SosNumberDialogModel().Title("Truck 7"), "SOS number setup : Truck 7");
  EXPECT_EQ(PowerModeDialogModel(PowerModeDialogModel::kParking).Title("T"), "Parking mode setting(KV-310) : T");
  EXPECT_EQ(PowerModeDialogModel(PowerModeDialogModel::kSleeping).Title("T"), "Sleeping mode setting(KV-310) : T");
  EXPECT_EQ(GprsSettingDialogModel().Title("T"), "GPRS setting(KV-310) : T");
}

// Records the registry update the return-number dialog asks for.
class RecordingSaver : public ReturnNumberRecordSaver {
 public:
  // Joins the three values so that one comparison covers them. The text stays as it was when a
  // dialog does not call the saver.
  void SaveReturnNumber(const std::string& imei, int enable, const std::string& number) override {
    saved = imei + "|" + std::to_string(enable) + "|" + number;
  }
  std::string saved;
};

TEST_F(SetupDialogTest, ReturnNumberChecksLengthOnlyWhenEnabledAndUpdatesTheRecord) {
  ReturnNumberDialogModel dialog;
  SmsCommandResult result = Prepare(dialog);
  ASSERT_TRUE(result.command);
  // Sub-code 1, enable 0, then an empty number that keeps its comma so the centre number stays in
  // its place.
  EXPECT_EQ(result.command->text, "?7,358899001234567,1,0,,+886223456789!");

  dialog.enableIndex = 1;
  // Nine digits are one too few here, and the ten below pass. The report mode dialog is content
  // with nine.
  dialog.defaultNumber = "091234567";
  EXPECT_EQ(Prepare(dialog).message, kIncorrectPhoneNumberMessage);
  dialog.defaultNumber = "0912345678";
  result = Prepare(dialog);
  ASSERT_TRUE(result.command);
  // The centre number, not the tracker's reply-to number, closes sub-code 1.
  target_.enableDefault = 1;
  target_.defaultNumber = "+886900000000";
  EXPECT_EQ(Prepare(dialog).command->text, "?7,358899001234567,1,1,0912345678,+886223456789!");

  RecordingSaver saver;
  dialog.AfterSend(target_, saver);
  EXPECT_EQ(saver.saved, "358899001234567|1|0912345678");
  // This dialog has nothing to store in the record, so the text from the call before must still be
  // there.
  FixingTimeDialogModel().AfterSend(target_, saver);
  EXPECT_EQ(saver.saved, "358899001234567|1|0912345678");
}

TEST_F(SetupDialogTest, FixingTimeNeedsThreeMinutes) {
  FixingTimeDialogModel dialog;
  dialog.minutes = 2;
  EXPECT_EQ(Prepare(dialog).message, kFixingTimeTooShortMessage);
  dialog.minutes = 3;
  target_.enableDefault = 1;
  target_.defaultNumber = "+886955555555";
  // Here an enabled default number does replace the centre number at the end, unlike in sub-code
  // 1.
  EXPECT_EQ(Prepare(dialog).command->text, "?7,358899001234567,2,3,+886955555555!");
}

TEST_F(SetupDialogTest, ReportModeChecksTheNumberForSmsModesOnly) {
  ReportModeDialogModel dialog;
  EXPECT_EQ(dialog.formatIndex, 1);
  dialog.modeIndex = 4;  // GPRS period report
  dialog.intervalSeconds = 600;
  SmsCommandResult result = Prepare(dialog);
  ASSERT_TRUE(result.command) << result.message;
  // Position 4 in the list is sent as mode 9. Count, format and number do not apply to it, but
  // their commas remain so that the fields keep their places.
  EXPECT_EQ(result.command->text, "?7,358899001234567,3,9,600,,,,+886223456789!");

  dialog.modeIndex = 1;  // SMS period report
  dialog.defaultNumber = "09123456";
  EXPECT_EQ(Prepare(dialog).message, kIncorrectPhoneNumberMessage);
  dialog.defaultNumber = "091234567";
  dialog.reportCount = 12;
  // The same fields filled in: mode 1, 600 seconds, 12 reports, format 1, then the nine-digit
  // number. One digit less was refused above.
  EXPECT_EQ(Prepare(dialog).command->text, "?7,358899001234567,3,1,600,12,1,091234567,+886223456789!");

  dialog.reportCount = 1001;
  EXPECT_EQ(Prepare(dialog).message, "Please enter an integer between 0 and 1000.");
  dialog.modeIndex = 3;  // GPRS immediate report does not use the count
  dialog.defaultNumber.clear();
  // The interval of 600 is still set as well, but mode 8 leaves it out along with the count of
  // 1001.
  EXPECT_EQ(Prepare(dialog).command->text, "?7,358899001234567,3,8,,,,,+886223456789!");
}

TEST_F(SetupDialogTest, ReportModeEnablesTheFieldsItsCommandUses) {
  ReportModeDialogModel dialog;
  // One row for each `modeIndex`, in order; fields not named keep their defaults. The number stays
  // enabled in all five rows, even though the GPRS modes accept it empty.
  const ReportModeFieldStates expected[] = {
      {.reportFormat = true, .defaultNumber = true},
      {.reportFormat = true, .defaultNumber = true, .interval = true, .reportCount = true},
      {.defaultNumber = true},
      {.defaultNumber = true},
      {.defaultNumber = true, .interval = true}};
  for (int mode = 0; mode < 5; ++mode) {
    dialog.modeIndex = mode;
    EXPECT_EQ(dialog.EnabledFields(), expected[mode]) << mode;
  }
}

TEST_F(SetupDialogTest, DeviceDialogsBuildTheirCommandsWithTheSettingsFormat) {
  PowerModeDialogModel parking(PowerModeDialogModel::kParking);
  parking.firstValue = 180;
  parking.intervalSeconds = 30;
  parking.reportCount = 4;
  parking.sensitivity = "2";
  parking.returnNumber = "+886912345678";
  // After sub-code 5 come the first value 180, interval 30 and count 4. The 1 is the format from
  // the centre settings, followed by sensitivity 2, the return number and the centre number.
  EXPECT_EQ(Prepare(parking).command->text, "?7,358899001234567,5,180,30,4,1,2,+886912345678,+886223456789!");
  parking.reportCount = -1;
  // The upper limit is that of a 32-bit signed integer, not the 1000 of the report mode dialog.
  EXPECT_EQ(Prepare(parking).message, "Please enter an integer between 0 and 2147483647.");

  SosNumberDialogModel sos;
  sos.sos1 = "110";
  sos.sos3 = "119";
  // The empty SOS 2 keeps its comma; without it 119 would move up to second place.
  EXPECT_EQ(Prepare(sos).command->text, "?7,358899001234567,4,110,,119,+886223456789!");
  // A comma separates fields, so one inside a number would shift everything after it.
  sos.sos2 = "1,2";
  const SmsCommandResult refused = Prepare(sos);
  EXPECT_FALSE(refused.command);
  // A `rfind` from position 0 only matches at the start, so the message must begin with the name
  // of the field at fault.
  EXPECT_EQ(refused.message.rfind("SOS 2 must not contain", 0), 0u) << refused.message;
}

}  // namespace
}  // namespace norvane::commands
