// The KV-220 and KV-310 setup sheets on their own: what they show of a
// configuration, what they hand back, and the checks that keep them open.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/device/config_compare_dialog.h"
#include "app/device/kv220_setup_sheet.h"
#include "app/device/kv310_setup_sheet.h"
#include "device/sheet_checks.h"
#include "device/config_text.h"
#include "tests/app/recording_notices.h"
#include "tests/support/temp_dir.h"

namespace norvane::test {
namespace {

// Opens the setup sheets directly on configurations built in memory, without a tracker or a setup
// dialog around them. The tests start from a configuration that passes the checks, change the
// sheet through its widgets or its file functions, and read back Result(), the recorded notices
// and whether the sheet closed. Two template helpers run the same steps for both models: one for
// the checks behind OK, one for saving and loading. Configurations are mostly compared as rendered
// text, so one comparison covers what that text holds.
device::Kv310Configuration ValidKv310() {
  device::Kv310Configuration c;
  c.identity = {"353451040123456", "Rex", "0912345678", "+886", "", "KV-310 V2.07"};
  c.maxFixTime = 4;
  // Mode 9 is a GPRS report, so OK also checks the GPRS fields; the cases that clear the APN or
  // spoil the port rely on this. No return number is set, which is why merely switching to an SMS
  // report makes OK fail.
  c.reportMode = 9;
  c.reportInterval = 60;
  c.sensitivity = "20";
  c.gprs = {"3000", "internet", "web", "secret", "8.8.8.8", "8.8.4.4", "track.example.com"};
  c.firstMessageRead = true;
  return c;
}

device::Kv220Configuration ValidKv220() {
  device::Kv220Configuration c;
  c.identity = {"353451040123456", "Van", "0911", "+886", "1234", "0105"};
  // With this return type OK asks for a GPRS server; the case that clears the server without
  // changing the type depends on it.
  c.returnType = 0;
  c.maxFixTime = 7;
  // The four values between the APN and the server are blank on purpose: the "valid" case shows
  // that OK accepts them so.
  c.gprs = {"3000", "internet", "", "", "", "", "10.0.0.1"};
  c.phoneNumbers = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"};
  return c;
}

// One way of spoiling a valid sheet and the message OK must then give.
template <typename Sheet>
struct SheetCase {
  // Put into the failure output through SCOPED_TRACE, so a failing case can be told from the
  // others in the table.
  const char* name;
  std::function<void(Sheet&)> change;
  const char* message;  // nullptr: OK closes the sheet
};

// Each case opens a sheet on `valid`, spoils it and presses OK: the sheet
// closes without a message, or stays open showing exactly the case's message.
template <typename Sheet, typename Configuration>
void ExpectOkChecks(const Configuration& valid, const std::vector<SheetCase<Sheet>>& cases) {
  for (const SheetCase<Sheet>& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so that the list compared below holds this case's messages and none
    // from the case before.
    RecordingNotices notices;
    Sheet sheet(valid, nullptr, notices);
    // The sheet has to be on screen first, otherwise isVisible() below would be false whatever
    // accept() did.
    sheet.show();
    c.change(sheet);
    sheet.accept();
    if (c.message == nullptr) {
      EXPECT_TRUE(notices.messages.isEmpty()) << notices.messages.join("|").toStdString();
      EXPECT_EQ(sheet.result(), QDialog::Accepted);
    } else {
      // The whole list is compared, so a second message from a later check would fail the case
      // too: one press of OK reports one problem.
      EXPECT_EQ(notices.messages, QStringList{c.message});
      EXPECT_TRUE(sheet.isVisible());
    }
  }
}

TEST(Kv310SetupSheet, ShowsTheConfigurationOnItsThreePages) {
  RecordingNotices notices;
  device::Kv310Configuration config = ValidKv310();
  // Below the smallest interval the sheet shows, so the field must read 5 and not 2.
  config.reportInterval = 2;
  app::Kv310SetupSheet sheet(config, nullptr, notices);
  EXPECT_EQ(sheet.windowTitle(), "KV-310 Setup");
  // An assertion that ends the test, because the page titles below are read by index.
  ASSERT_EQ(sheet.pages()->count(), 3);
  EXPECT_EQ(sheet.pages()->tabText(0), "Basic setup");
  EXPECT_EQ(sheet.pages()->tabText(1), "Parking and sleeping mode setup");
  EXPECT_EQ(sheet.pages()->tabText(2), "GPRS setup");
  EXPECT_EQ(sheet.maxFixTime()->currentText(), "4");
  EXPECT_EQ(sheet.reportMode()->currentText(), "GPRS Period Report: mode 9");
  EXPECT_EQ(sheet.reportInterval()->text(), "5");  // shown as at least 5
  EXPECT_EQ(sheet.timeZone()->currentText(), "OFF");
  EXPECT_EQ(sheet.gprs().password()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(sheet.identity().imei()->isReadOnly());
}

TEST(Kv310SetupSheet, NothingReadShowsFixingTimeThreeAndTheTimeZoneOn) {
  RecordingNotices notices;
  device::Kv310Configuration config;
  // The test sets nothing itself, so what the sheet shows below comes from these defaults and from
  // the sheet's own handling of an unread configuration.
  device::ApplyKv310Defaults(config);
  app::Kv310SetupSheet sheet(config, nullptr, notices);
  EXPECT_EQ(sheet.maxFixTime()->currentText(), "3");
  EXPECT_EQ(sheet.timeZone()->currentText(), "ON");
  EXPECT_EQ(sheet.activation()->text(), "30");
  EXPECT_EQ(sheet.regularInterval()->text(), "12");
  EXPECT_EQ(sheet.sensitivity()->text(), "10");
  EXPECT_EQ(sheet.identity().prefix()->text(), "+886");
}

TEST(Kv310SetupSheet, OkRunsTheChecksAndStaysOpenOnAFailure) {
  // The unchanged sheet comes first and must pass, which ties each later failure to the one field
  // its case changes. A name of two spaces counts as blank. Sensitivity 0 and 256 are refused with
  // the same message, while the 20 from ValidKv310() is accepted.
  const std::vector<SheetCase<app::Kv310SetupSheet>> cases = {
      {"valid", [](app::Kv310SetupSheet&) {}, nullptr},
      {"SMS period report without return number",
       [](app::Kv310SetupSheet& s) { s.reportMode()->setCurrentIndex(1); }, device::kReturnPhoneMessage},
      {"GPRS report with blank APN", [](app::Kv310SetupSheet& s) { s.gprs().apn()->clear(); },
       device::kGprsBlankMessage},
      {"GPRS port out of range", [](app::Kv310SetupSheet& s) { s.gprs().port()->setText("900"); },
       device::kGprsPortRangeMessage},
      {"blank name", [](app::Kv310SetupSheet& s) { s.identity().name()->setText("  "); },
       device::kTrackerNameBlankMessage},
      {"blank phone", [](app::Kv310SetupSheet& s) { s.identity().phone()->clear(); }, device::kPhoneBlankMessage},
      {"sensitivity 0", [](app::Kv310SetupSheet& s) { s.sensitivity()->setText("0"); }, device::kSensitivityMessage},
      {"sensitivity 256", [](app::Kv310SetupSheet& s) { s.sensitivity()->setText("256"); },
       device::kSensitivityMessage},
  };
  ExpectOkChecks(ValidKv310(), cases);
}

TEST(Kv310SetupSheet, ResultCarriesTheEditedValuesAndTheModeNumber) {
  RecordingNotices notices;
  app::Kv310SetupSheet sheet(ValidKv310(), nullptr, notices);
  // The position in the list is not the mode number: index 3 has to come back as mode 8.
  sheet.reportMode()->setCurrentIndex(3);
  // The list starts at 1, so index 9 stands for a fixing time of 10.
  sheet.maxFixTime()->setCurrentIndex(9);
  sheet.smsDefaultOn()->setChecked(true);
  // The blanks around the number must be gone in the result, which is 0955.
  sheet.smsDefaultNumber()->setText(" 0955 ");
  sheet.parkingNumber()->setText("0966");
  // Typed key by key because QLineEdit::setText() is not held back by a validator; of "x45" the x
  // is dropped and 45 remains.
  QTest::keyClicks(sheet.alarmInterval(), "x45");  // only digits are taken
  const device::Kv310Configuration result = sheet.Result();
  EXPECT_EQ(result.reportMode, 8);
  EXPECT_EQ(result.maxFixTime, 10);
  EXPECT_EQ(result.smsDefaultReturnOn, 1);
  EXPECT_EQ(result.smsDefaultNumber, "0955");
  EXPECT_EQ(result.parkingNumber, "0966");
  EXPECT_EQ(result.sleepAlarmSeconds, 45);
  // Not edited above: the sheet has to carry such values over from the configuration it was opened
  // with, or they would be lost on writing back.
  EXPECT_EQ(result.identity.imei, "353451040123456");
  EXPECT_TRUE(result.firstMessageRead);
}

TEST(Kv220SetupSheet, FivePagesAndQuickDialsAreTheFirstThreePhoneNumbers) {
  RecordingNotices notices;
  app::Kv220SetupSheet sheet(ValidKv220(), nullptr, notices);
  EXPECT_EQ(sheet.windowTitle(), "KV-220 Setup");
  const QStringList expected = {"Basic Setup", "Phone Mode", "Return Phone Number", "Phone List", "GPRS Parameter"};
  // Ends the test on a wrong page count, so the loop below does not compare pages that are not
  // there.
  ASSERT_EQ(sheet.pages()->count(), expected.size());
  for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(sheet.pages()->tabText(i), expected[i]);
  EXPECT_EQ(sheet.maxFixTime()->currentText(), "7");
  EXPECT_EQ(sheet.quickDial(1)->text(), "02");
  // The key is added at the end of the "02" already there, and the matching entry of the phone
  // list must follow to "029". Typing is used because QLineEdit emits textEdited for user input
  // but not for setText(), so the test works whichever change signal links the two fields.
  QTest::keyClicks(sheet.quickDial(1), "9");
  EXPECT_EQ(sheet.phoneNumber(1)->text(), "029");
  // Now the other direction, from the phone list to the quick dial. The whole text must be carried
  // over: after clearing "01" and typing, the quick dial reads "0700".
  sheet.phoneNumber(0)->clear();
  QTest::keyClicks(sheet.phoneNumber(0), "0700");
  EXPECT_EQ(sheet.quickDial(0)->text(), "0700");
  const device::Kv220Configuration result = sheet.Result();
  EXPECT_EQ(result.phoneNumbers[0], "0700");
  EXPECT_EQ(result.phoneNumbers[1], "029");
  EXPECT_EQ(result.maxFixTime, 7);
}

TEST(Kv220SetupSheet, OkRunsTheChecksAndStaysOpenOnAFailure) {
  // Port 5001 lies just above the highest port allowed. A blank phone gives kReturnPhoneMessage on
  // this sheet, where the KV-310 sheet gives kPhoneBlankMessage, so the two tables cannot share
  // their expected messages.
  const std::vector<SheetCase<app::Kv220SetupSheet>> cases = {
      {"valid", [](app::Kv220SetupSheet&) {}, nullptr},
      {"GPRS without server", [](app::Kv220SetupSheet& s) { s.gprs().server()->clear(); },
       device::kGprsBlankMessage},
      {"SMS return needs no server",
       [](app::Kv220SetupSheet& s) {
         // Has to be changed along with the server: the same blank server is refused by the case
         // above, where the return type stays at 0.
         s.returnType()->setCurrentIndex(1);
         s.gprs().server()->clear();
       },
       nullptr},
      {"port above 5000", [](app::Kv220SetupSheet& s) { s.gprs().port()->setText("5001"); },
       device::kGprsPortRangeMessage},
      {"blank phone", [](app::Kv220SetupSheet& s) { s.identity().phone()->clear(); }, device::kReturnPhoneMessage},
      {"blank name", [](app::Kv220SetupSheet& s) { s.identity().name()->clear(); }, device::kTrackerNameBlankMessage},
  };
  ExpectOkChecks(ValidKv220(), cases);
}

// The text without what belongs to the tracker itself and so stays with the
// sheet's own tracker when a file is loaded: its IMEI, firmware and SIM PIN.
std::string SettingsOnly(const std::string& text) {
  std::string kept;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start) + 1;
    const std::string line = text.substr(start, end - start);
    start = end;
    // The match covers the key and its " = " at the start of the line, so a setting whose value
    // merely contains one of these words is kept.
    if (line.starts_with("imei = ") || line.starts_with("firmware = ") || line.starts_with("sim_pin = ")) continue;
    kept += line;
  }
  return kept;
}

// Save... writes what the sheet shows; Load... on another sheet shows it
// again, keeping nothing of the settings that sheet showed before.
template <typename Sheet, typename Configuration, typename Render>
void ExpectSaveAndLoadRoundTrip(const Configuration& shown, const Configuration& other, Render render) {
  TempDir dir;
  const QString path = QString::fromStdString((dir.path() / "tracker.ini").string());
  RecordingNotices notices;
  // Nothing is edited before saving, so the file holds what the sheet makes of `shown`, and the
  // sheet's own Result() is the reference for the comparison below.
  Sheet saving(shown, nullptr, notices);
  ASSERT_TRUE(saving.files().SaveTo(path));
  // Opened on a different configuration, so that a setting the load leaves alone shows up as a
  // difference.
  Sheet loading(other, nullptr, notices);
  ASSERT_TRUE(loading.files().LoadFrom(path));
  EXPECT_TRUE(notices.messages.isEmpty()) << notices.messages.join("|").toStdString();
  EXPECT_EQ(SettingsOnly(render(loading.Result())), SettingsOnly(render(saving.Result())));
  // Shows that the check above means something: if `shown` and `other` gave the same settings, it
  // would pass even when loading changed nothing.
  EXPECT_NE(SettingsOnly(render(loading.Result())), SettingsOnly(render(Sheet(other, nullptr, notices).Result())));
}

TEST(SetupSheetFiles, SaveAndLoadRoundTripOnBothModels) {
  device::Kv310Configuration otherKv310;
  // The rest stays at the type's default values, so it differs from the valid configuration in far
  // more than the name.
  otherKv310.identity.trackerName = "Other";
  // Just the sheet type is named; the configuration type and the type of the render function are
  // deduced from the arguments.
  ExpectSaveAndLoadRoundTrip<app::Kv310SetupSheet>(ValidKv310(), otherKv310, device::Kv310ConfigText);
  device::Kv220Configuration otherKv220;
  otherKv220.identity.trackerName = "Other";
  ExpectSaveAndLoadRoundTrip<app::Kv220SetupSheet>(ValidKv220(), otherKv220, device::Kv220ConfigText);
}

TEST(SetupSheetFiles, FileThatCannotBeLoadedLeavesTheSheetAsItWas) {
  TempDir dir;
  const auto write = [&](const char* name, const std::string& text) {
    // The stream is a temporary that ends with this statement, which flushes and closes the file
    // before its path is handed to a sheet.
    std::ofstream(dir.path() / name) << text;
    return QString::fromStdString((dir.path() / name).string());
  };
  const struct {
    const char* label;
    QString path;
    // With nullptr only the start of the message is checked, which is how the missing file is
    // handled.
    const char* problem;  // the end of the message
  } cases[] = {
      {"another model", write("kv220.ini", "[file]\nmodel = kv220\n[tracker]\nname = X\n"),
       "line 2: this file is for a KV-220, not a KV-310"},
      {"a bad line", write("bad.ini", "name = X\nreport_mode = eight\n"), "line 2: \"report_mode\" needs a whole number"},
      {"no such file", QString::fromStdString((dir.path() / "missing.ini").string()), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingNotices notices;
    app::Kv310SetupSheet sheet(ValidKv310(), nullptr, notices);
    // Taken from the sheet and not from ValidKv310(), so that whatever the sheet itself adjusts on
    // opening does not count as a change.
    const std::string before = device::Kv310ConfigText(sheet.Result());
    EXPECT_FALSE(sheet.files().LoadFrom(c.path));
    // Must end the test when it fails, since the first message is read by index right after.
    ASSERT_EQ(notices.messages.size(), 1);
    EXPECT_TRUE(notices.messages[0].startsWith("Cannot load " + c.path + ": ")) << notices.messages[0].toStdString();
    if (c.problem) {
      EXPECT_TRUE(notices.messages[0].endsWith(c.problem)) << notices.messages[0].toStdString();
    }
    EXPECT_EQ(device::Kv310ConfigText(sheet.Result()), before);
  }
}

TEST(SetupSheetFiles, SaveToAPlaceThatCannotBeWrittenSaysSoAndLeavesNoFile) {
  TempDir dir;
  const std::filesystem::path readOnly = dir.path() / "locked";
  std::filesystem::create_directory(readOnly);
  // Without the write right the folder can still be listed and entered, but no file can be created
  // in it.
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const struct {
    const char* label;
    std::filesystem::path path;
  } cases[] = {
      {"folder missing", dir.path() / "no" / "such" / "tracker.ini"},
      {"folder read-only", readOnly / "tracker.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Only the read-only case depends on permissions; the missing folder has to fail for root as
    // well, so that case still runs.
    if (c.path.parent_path() == readOnly && ::geteuid() == 0) continue;  // root writes anywhere
    RecordingNotices notices;
    app::Kv220SetupSheet sheet(ValidKv220(), nullptr, notices);
    const QString path = QString::fromStdString(c.path.string());
    EXPECT_FALSE(sheet.files().SaveTo(path));
    ASSERT_EQ(notices.messages.size(), 1);
    EXPECT_TRUE(notices.messages[0].startsWith("Cannot save the configuration to " + path + ": "));
    EXPECT_FALSE(std::filesystem::exists(c.path));
  }
  // The owner gets the write right back, since entries can be removed from a folder only by
  // someone who may write to it.
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}

// Compare: the differences between a file and the configuration read from
// the tracker; only the ticked ones are taken into the sheet.
TEST(SetupSheetFiles, CompareTakesOnlyTheTickedValues) {
  TempDir dir;
  const device::Kv310Configuration tracker = ValidKv310();
  // Differs from the tracker in exactly two values, the name (Rex to Cat) and the report interval
  // (60 to 120), so two differences must be offered.
  device::Kv310Configuration inFile = tracker;
  inFile.identity.trackerName = "Cat";
  inFile.reportInterval = 120;
  std::ofstream(dir.path() / "tracker.ini") << device::Kv310ConfigText(inFile);
  const QString path = QString::fromStdString((dir.path() / "tracker.ini").string());

  const struct {
    const char* label;
    // std::nullopt means the user cancelled, which is not the same as confirming with nothing
    // ticked.
    std::optional<std::vector<std::string>> ticked;
    const char* name;
    const char* interval;
  } cases[] = {
      {"one ticked", std::vector<std::string>{"report_interval"}, "Rex", "120"},
      {"both ticked", std::vector<std::string>{"name", "report_interval"}, "Cat", "120"},
      {"cancelled", std::nullopt, "Rex", "60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingNotices notices;
    app::Kv310SetupSheet sheet(tracker, nullptr, notices);
    std::vector<device::ConfigDifference> offered;
    // Plays the part of the compare dialog: it receives the differences and returns the keys to
    // take over, or no value for a cancel. The differences are kept so they can be checked after
    // the call.
    sheet.files().CompareWith(path, [&](const QString& fileName, const std::vector<device::ConfigDifference>& d) {
      EXPECT_EQ(fileName, "tracker.ini");
      offered = d;
      return c.ticked;
    });
    // Each entry holds the key, then the value from the file, then the one from the tracker. The
    // offer is the same in all three cases, as it does not depend on the answer.
    const std::vector<device::ConfigDifference> expected = {{"name", "Cat", "Rex"}, {"report_interval", "120", "60"}};
    EXPECT_EQ(offered, expected);
    // With only report_interval ticked the name stays Rex while the interval becomes 120; after a
    // cancel both keep the tracker's values, Rex and 60.
    EXPECT_EQ(sheet.identity().name()->text(), c.name);
    EXPECT_EQ(sheet.reportInterval()->text(), c.interval);
    EXPECT_TRUE(notices.messages.isEmpty()) << notices.messages.join("|").toStdString();
  }

  RecordingNotices notices;
  // This sheet is opened on the very values the file holds, so there is no difference to offer:
  // the function must not be called, and a message tells the user why nothing opened. The function
  // still returns an empty answer because ADD_FAILURE() does not leave it.
  app::Kv310SetupSheet same(inFile, nullptr, notices);
  EXPECT_FALSE(same.files().CompareWith(path, [](const QString&, const std::vector<device::ConfigDifference>&) {
    ADD_FAILURE() << "nothing to choose from";
    return std::optional<std::vector<std::string>>();
  }));
  EXPECT_EQ(notices.messages, QStringList{"tracker.ini holds the same values as the tracker."});
}

TEST(SetupSheetFiles, CompareDialogListsBothValuesAllTickedAndHandsBackTheTickedKeys) {
  app::ConfigCompareDialog dialog("tracker.ini", {{"name", "Cat", "Rex"}, {"apn", "m2m", "internet"}});
  // Ends the test if a row is missing, because topLevelItem() returns a null pointer for an index
  // out of range and the row is used at once.
  ASSERT_EQ(dialog.rows()->topLevelItemCount(), 2);
  QTreeWidgetItem* apn = dialog.rows()->topLevelItem(1);
  EXPECT_EQ(apn->text(0), "apn");
  EXPECT_EQ(apn->text(1), "m2m");
  EXPECT_EQ(apn->text(2), "internet");
  // Nothing has been clicked yet, so this also shows that the rows start out ticked, and that keys
  // come back in row order.
  EXPECT_EQ(dialog.TickedKeys(), (std::vector<std::string>{"name", "apn"}));
  // With the first row unticked, only the key of the second may be handed back.
  dialog.rows()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(dialog.TickedKeys(), std::vector<std::string>{"apn"});
}

}  // namespace
}  // namespace norvane::test
