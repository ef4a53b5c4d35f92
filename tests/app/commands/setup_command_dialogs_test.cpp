// The "?7" setup dialogs through their widgets: titles, lists and their
// initial choices, the fields each report mode enables, the checks on OK with
// their messages, and the command each builds.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "app/commands/setup_command_dialogs.h"
#include "tests/app/commands/command_target_sample.h"
#include "tests/app/recording_notices.h"

namespace norvane::app {
namespace {

// These tests run the setup dialogs without an event loop: `Open` builds one by its menu entry,
// `Field` finds an editor by its row label, and the test sets values and calls `Ok()` directly. A
// successful OK leaves a command to read from the setup object, while a refused one leaves a
// message in `notices_` and no command. Messages pile up in `notices_` for the length of one test,
// so a check after a second refusal looks at the last entry.
const char* const kImei = "358899001234567";

// The national number keeps its leading zero here, but the expected commands end in +886223456789:
// the prefix is joined to the number without that zero.
commands::CentreSettings Centre() { return {"+886", "0223456789", 0}; }

// GoogleTest builds a new fixture for each test, so `notices_` starts empty. Each setup object is
// a local of the test body and is gone before the recorder it was given.
class SetupDialogTest : public ::testing::Test {
 protected:
  // A name that is no setup entry gives an empty pointer. The check here is EXPECT because a fatal
  // ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<SetupCommandDialog> Open(const std::string& entry, commands::CommandTarget target = test::SampleTarget("Car1", kImei)) {
    auto setup = SetupCommandDialog::ForMenuEntry(entry, target, Centre(), notices_);
    EXPECT_TRUE(setup);
    return setup;
  }

  // The editor whose row label reads `label`.
  template <typename Editor>
  static Editor* Field(CommandFormDialog& dialog, const QString& label) {
    // Labels are compared exactly, with their spelling, double spaces and trailing blanks, so a
    // changed caption breaks the lookup. The result is also null when the label's buddy is another
    // widget type than `Editor`, which is why most callers assert on the pointers first.
    for (QLabel* text : dialog.findChildren<QLabel*>()) {
      if (text->text() == label) return qobject_cast<Editor*>(text->buddy());
    }
    ADD_FAILURE() << "no field " << label.toStdString();
    return nullptr;
  }

  test::RecordingNotices notices_;
};

TEST_F(SetupDialogTest, EveryEntryOpensItsDialogWithTitleAndFields) {
  const struct {
    const char* entry;
    const char* dialog;
    const char* title;
    // These must all be present, but the dialog may show more labels, and their order is not
    // checked.
    std::vector<const char*> labels;
  } cases[] = {
      {"SMS Return Number Setting", "Return phone number", "Default report number setup :  Car1",
       {"Enable or disalbe SMS default return phone number : ", "Default return phone number  :"}},
      {"Maximum GPS fixing time", "Setup GPS fixing time", "Maximun GPS fixing time :  Car1",
       {"Maxinmum GPS fixing time :", "(Min)"}},
      {"Default Report Mode Setting", "Setup report mode", "Report mod setup : Car1",
       {"Default report mode:", "Report format :", "Default return phone number: ", "Report interval :", "(Sec)",
        "Number of reports :"}},
      {"SOS Number Setting", "SOS number setup", "SOS number setup : Car1", {"SOS 1 :", "SOS 2 :", "SOS 3 :"}},
      {"Parking mode Setting", "Parking mode setting(KV-310)", "Parking mode setting(KV-310) : Car1",
       {"Activation time :", "Report interval :", "Number of reports :", "Sensitivity :", "Return number :"}},
      {"Sleeping mode Setting", "Sleeping mode setting(KV-310)", "Sleeping mode setting(KV-310) : Car1",
       {"Regular report interval :", "(Hour)", "Alarm report interval :", "Number of reports :", "Sensitivity :",
        "Return number :"}},
      {"GPRS Setting", "GPRS Setting(KV310)", "GPRS setting(KV-310) : Car1",
       {"Port :", "APN :", "User name :", "User password :", "DNS1 :", "DNS2 :",
        "GPRS Server IP address or Domain name:"}},
  };
  // Each row opens its own dialog, which is destroyed at the end of the pass, so no label of one
  // entry can satisfy the check of the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    auto setup = Open(c.entry);
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->dialog().objectName(), QString::fromLatin1(c.dialog));
    EXPECT_EQ(setup->dialog().windowTitle(), QString::fromLatin1(c.title));
    QStringList shown;
    for (QLabel* label : setup->dialog().findChildren<QLabel*>()) shown << label->text();
    for (const char* label : c.labels) EXPECT_TRUE(shown.contains(QString::fromLatin1(label))) << label;
  }
  // "Edit Tracker" is an entry of the tracker menu but not a setup command, so the factory must
  // answer with nothing rather than with some default dialog.
  EXPECT_FALSE(SetupCommandDialog::ForMenuEntry("Edit Tracker", test::SampleTarget("Car1", kImei), Centre(), notices_));
}

TEST_F(SetupDialogTest, ReturnNumberChecksTheNumberOnlyWhenEnabled) {
  auto setup = Open("SMS Return Number Setting");
  auto& dialog = setup->dialog();
  auto* enable = Field<QComboBox>(dialog, "Enable or disalbe SMS default return phone number : ");
  auto* number = Field<QLineEdit>(dialog, "Default return phone number  :");
  ASSERT_TRUE(enable && number);
  EXPECT_EQ(enable->count(), 2);
  EXPECT_EQ(enable->itemText(0), "Disable");
  EXPECT_EQ(enable->itemText(1), "Enable");

  enable->setCurrentIndex(1);
  number->setText("+88691234");  // nine characters
  dialog.Ok();
  EXPECT_EQ(notices_.messages, QStringList{"Incorrect phone number"});
  // A refused OK builds nothing and does not accept the dialog, so the same dialog can be
  // corrected and confirmed again, as the next steps do.
  EXPECT_FALSE(setup->command());
  EXPECT_NE(dialog.result(), QDialog::Accepted);

  // With Disable chosen the number is not checked, so even an empty one passes.
  enable->setCurrentIndex(0);
  number->clear();
  dialog.Ok();
  ASSERT_TRUE(setup->command());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(setup->command()->destination, "+886912345678");
  // After the IMEI come the digit of this dialog (1), the index of the choice (0 for Disable), the
  // empty number, which still keeps its place between commas, and the centre number.
  EXPECT_EQ(setup->command()->text, std::string("?7,") + kImei + ",1,0,,+886223456789!");
}

TEST_F(SetupDialogTest, FixingTimeOfTwoMinutesIsRefusedAndThreeAccepted) {
  auto setup = Open("Maximum GPS fixing time");
  auto* minutes = Field<QLineEdit>(setup->dialog(), "Maxinmum GPS fixing time :");
  ASSERT_TRUE(minutes);
  // 2 lies just under the limit and 3, tried last, is accepted, so the two values together pin the
  // boundary as inclusive.
  minutes->setText("2");
  setup->dialog().Ok();
  EXPECT_EQ(notices_.messages, QStringList{"Must input longer than 3 minutes"});
  EXPECT_FALSE(setup->command());

  // Text that is no integer gets a different message from a number that is too small. The first
  // message is still in the list, hence `last()`.
  minutes->setText("abc");
  setup->dialog().Ok();
  EXPECT_EQ(notices_.messages.last(), "Please enter an integer between 0 and 2147483647.");
  EXPECT_FALSE(setup->command());

  minutes->setText("3");
  setup->dialog().Ok();
  ASSERT_TRUE(setup->command());
  // The 2 after the IMEI belongs to this dialog and the 3 is the number of minutes entered.
  EXPECT_EQ(setup->command()->text, std::string("?7,") + kImei + ",2,3,+886223456789!");
}

TEST_F(SetupDialogTest, ReportModeEnablesTheFieldsOfTheChosenMode) {
  auto setup = Open("Default Report Mode Setting");
  auto& dialog = setup->dialog();
  auto* mode = Field<QComboBox>(dialog, "Default report mode:");
  auto* format = Field<QComboBox>(dialog, "Report format :");
  auto* number = Field<QLineEdit>(dialog, "Default return phone number: ");
  auto* interval = Field<QLineEdit>(dialog, "Report interval :");
  auto* count = Field<QLineEdit>(dialog, "Number of reports :");
  ASSERT_TRUE(mode && format && number && interval && count);
  EXPECT_EQ(mode->currentIndex(), 0);
  EXPECT_EQ(mode->currentText(), "SMS immediate report");
  EXPECT_EQ(format->currentText(), "1 - NMEA format");

  // Each mode keeps the fields of its command usable and disables the rest.
  const struct {
    // The number stays usable in all five modes, the format only in modes 0 and 1, the interval in
    // 1 and 4, and the count in 1 alone.
    int mode;
    bool format, number, interval, count;
  } cases[] = {
      {0, true, true, false, false}, {1, true, true, true, true}, {2, false, true, false, false},
      {3, false, true, false, false}, {4, false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The fields can be read at once because the combo box signals a change synchronously. Mode 0
    // is already current in the first row, so no change is signalled and that row checks the state
    // the dialog opened with.
    mode->setCurrentIndex(c.mode);
    EXPECT_EQ(format->isEnabled(), c.format);
    EXPECT_EQ(number->isEnabled(), c.number);
    EXPECT_EQ(interval->isEnabled(), c.interval);
    EXPECT_EQ(count->isEnabled(), c.count);
  }
}

TEST_F(SetupDialogTest, ReportModeChecksTheNumberForSmsModesOnly) {
  auto setup = Open("Default Report Mode Setting");
  auto& dialog = setup->dialog();
  auto* mode = Field<QComboBox>(dialog, "Default report mode:");
  auto* number = Field<QLineEdit>(dialog, "Default return phone number: ");
  auto* interval = Field<QLineEdit>(dialog, "Report interval :");
  auto* count = Field<QLineEdit>(dialog, "Number of reports :");
  ASSERT_TRUE(mode && number && interval && count);

  mode->setCurrentIndex(1);  // SMS period report
  // The interval and the count are filled with usable values, so the number is the only possible
  // cause of the refusal.
  number->setText("12345678");
  interval->setText("60");
  count->setText("5");
  dialog.Ok();
  EXPECT_EQ(notices_.messages, QStringList{"Incorrect phone number"});
  EXPECT_FALSE(setup->command());

  mode->setCurrentIndex(4);  // GPRS period report
  number->clear();
  interval->setText("120");
  dialog.Ok();
  ASSERT_TRUE(setup->command());
  // The 5 typed for the SMS mode is still in the count field, which mode 4 disables, and must not
  // leak into the command: after the interval 120 come three empty fields and then the centre
  // number.
  EXPECT_EQ(setup->command()->text, std::string("?7,") + kImei + ",3,9,120,,,,+886223456789!");
}

TEST_F(SetupDialogTest, DeviceDialogsSendTheirFieldsAsEntered) {
  auto sos = Open("SOS Number Setting");
  Field<QLineEdit>(sos->dialog(), "SOS 1 :")->setText("+886911111111");
  Field<QLineEdit>(sos->dialog(), "SOS 3 :")->setText("+886933333333");
  sos->dialog().Ok();
  ASSERT_TRUE(sos->command());
  // SOS 2 was left blank and still takes its place as an empty field. Dropping it would move the
  // third number into the second position.
  EXPECT_EQ(sos->command()->text, std::string("?7,") + kImei + ",4,+886911111111,,+886933333333,+886223456789!");

  auto gprs = Open("GPRS Setting");
  auto* password = Field<QLineEdit>(gprs->dialog(), "User password :");
  EXPECT_NE(password->echoMode(), QLineEdit::Normal);  // a secret is not shown in clear
  Field<QLineEdit>(gprs->dialog(), "Port :")->setText("5000");
  Field<QLineEdit>(gprs->dialog(), "APN :")->setText("internet");
  password->setText("pw");
  Field<QLineEdit>(gprs->dialog(), "GPRS Server IP address or Domain name:")->setText("10.0.0.1");
  gprs->dialog().Ok();
  ASSERT_TRUE(gprs->command());
  // The fields follow the order of the dialog: port 5000, APN internet, no user name, password pw,
  // two empty DNS entries, then the server address. The centre number closes the command.
  EXPECT_EQ(gprs->command()->text, std::string("?7,") + kImei + ",7,5000,internet,,pw,,,10.0.0.1,+886223456789!");

  // A comma would split the command on the tracker: refused with the reason, nothing built.
  auto parking = Open("Parking mode Setting");
  Field<QLineEdit>(parking->dialog(), "Sensitivity :")->setText("1,2");
  parking->dialog().Ok();
  EXPECT_FALSE(parking->command());
  EXPECT_FALSE(notices_.messages.isEmpty());
}

TEST_F(SetupDialogTest, CancelSendsNothing) {
  auto setup = Open("SOS Number Setting");
  // `reject()` ends the dialog without going through `Ok()`, so no field is checked and no message
  // appears although all the numbers are empty.
  setup->dialog().reject();
  EXPECT_FALSE(setup->command());
  EXPECT_TRUE(notices_.messages.isEmpty());
}

}  // namespace
}  // namespace norvane::app
