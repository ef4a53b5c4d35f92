// The KV-220 and KV-310 setup sheets on their own: what they show of a
// configuration, what they hand back, and the checks that keep them open.
#include <functional>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "app/device/kv220_setup_sheet.h"
#include "app/device/kv310_setup_sheet.h"
#include "device/sheet_checks.h"
#include "tests/app/recording_notices.h"

namespace norvane::test {
namespace {

device::Kv310Configuration ValidKv310() {
  device::Kv310Configuration c;
  c.identity = {"353451040123456", "Rex", "0912345678", "+886", "", "KV-310 V2.07"};
  c.maxFixTime = 4;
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
  c.returnType = 0;
  c.maxFixTime = 7;
  c.gprs = {"3000", "internet", "", "", "", "", "10.0.0.1"};
  c.phoneNumbers = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10"};
  return c;
}

// One way of spoiling a valid sheet and the message OK must then give.
template <typename Sheet>
struct SheetCase {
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
    RecordingNotices notices;
    Sheet sheet(valid, nullptr, notices);
    sheet.show();
    c.change(sheet);
    sheet.accept();
    if (c.message == nullptr) {
      EXPECT_TRUE(notices.messages.isEmpty()) << notices.messages.join("|").toStdString();
      EXPECT_EQ(sheet.result(), QDialog::Accepted);
    } else {
      EXPECT_EQ(notices.messages, QStringList{c.message});
      EXPECT_TRUE(sheet.isVisible());
    }
  }
}

TEST(Kv310SetupSheet, ShowsTheConfigurationOnItsThreePages) {
  RecordingNotices notices;
  device::Kv310Configuration config = ValidKv310();
  config.reportInterval = 2;
  app::Kv310SetupSheet sheet(config, nullptr, notices);
  EXPECT_EQ(sheet.windowTitle(), "KV-310 Setup");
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
  sheet.reportMode()->setCurrentIndex(3);
  sheet.maxFixTime()->setCurrentIndex(9);
  sheet.smsDefaultOn()->setChecked(true);
  sheet.smsDefaultNumber()->setText(" 0955 ");
  sheet.parkingNumber()->setText("0966");
  QTest::keyClicks(sheet.alarmInterval(), "x45");  // only digits are taken
  const device::Kv310Configuration result = sheet.Result();
  EXPECT_EQ(result.reportMode, 8);
  EXPECT_EQ(result.maxFixTime, 10);
  EXPECT_EQ(result.smsDefaultReturnOn, 1);
  EXPECT_EQ(result.smsDefaultNumber, "0955");
  EXPECT_EQ(result.parkingNumber, "0966");
  EXPECT_EQ(result.sleepAlarmSeconds, 45);
  EXPECT_EQ(result.identity.imei, "353451040123456");
  EXPECT_TRUE(result.firstMessageRead);
}

TEST(Kv220SetupSheet, FivePagesAndQuickDialsAreTheFirstThreePhoneNumbers) {
  RecordingNotices notices;
  app::Kv220SetupSheet sheet(ValidKv220(), nullptr, notices);
  EXPECT_EQ(sheet.windowTitle(), "KV-220 Setup");
  const QStringList expected = {"Basic Setup", "Phone Mode", "Return Phone Number", "Phone List", "GPRS Parameter"};
  ASSERT_EQ(sheet.pages()->count(), expected.size());
  for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(sheet.pages()->tabText(i), expected[i]);
  EXPECT_EQ(sheet.maxFixTime()->currentText(), "7");
  EXPECT_EQ(sheet.quickDial(1)->text(), "02");
  QTest::keyClicks(sheet.quickDial(1), "9");
  EXPECT_EQ(sheet.phoneNumber(1)->text(), "029");
  sheet.phoneNumber(0)->clear();
  QTest::keyClicks(sheet.phoneNumber(0), "0700");
  EXPECT_EQ(sheet.quickDial(0)->text(), "0700");
  const device::Kv220Configuration result = sheet.Result();
  EXPECT_EQ(result.phoneNumbers[0], "0700");
  EXPECT_EQ(result.phoneNumbers[1], "029");
  EXPECT_EQ(result.maxFixTime, 7);
}

TEST(Kv220SetupSheet, OkRunsTheChecksAndStaysOpenOnAFailure) {
  const std::vector<SheetCase<app::Kv220SetupSheet>> cases = {
      {"valid", [](app::Kv220SetupSheet&) {}, nullptr},
      {"GPRS without server", [](app::Kv220SetupSheet& s) { s.gprs().server()->clear(); },
       device::kGprsBlankMessage},
      {"SMS return needs no server",
       [](app::Kv220SetupSheet& s) {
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

}  // namespace
}  // namespace norvane::test
