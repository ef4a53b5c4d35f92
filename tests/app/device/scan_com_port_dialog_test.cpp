// "Scan COM Port" over real pseudo-terminals: ports without a device fail at
// once, a silent module makes a probe wait, the simulator answers.
#include "app/device/scan_com_port_dialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include "tests/app/device/device_test_fixture.h"

namespace norvane::test {
namespace {

// Each test builds the dialog on the fixture's environment, shows it, lets the event loop run
// until the scan has finished and then reads the outcome from the list lines, the recorded notices
// and the port handed back. StartModule() puts the simulator on COM4, so a scan that begins
// elsewhere has to work its way up to it. The tests differ in whether the module answers, stays
// silent, answers late or is absent.
class ScanComPortDialogTest : public DeviceDialogTest {
 protected:
  QStringList Lines(app::ScanComPortDialog& dialog) {
    QStringList lines;
    for (int i = 0; i < dialog.list()->count(); ++i) lines << dialog.list()->item(i)->text();
    return lines;
  }
  static bool WaitForScan(app::ScanComPortDialog& dialog) {
    QSignalSpy finished(&dialog, &app::ScanComPortDialog::scanFinished);
    // A scan that is already over will not emit scanFinished again, so scanDone() is asked first;
    // waiting on the signal alone would then run into the 30 second limit.
    return dialog.scanDone() || finished.wait(30000);
  }
};

TEST_F(ScanComPortDialogTest, TriesThePreferredPortFirstAndStopsAtTheFirstThatAnswers) {
  GsmModuleOptions options;
  options.model = ModuleModel::kKv310;
  StartModule(options);  // answers on COM4
  app::ScanComPortDialog dialog(Environment(), 5, serial::ScanVariant::kCmgfOnly);
  EXPECT_EQ(dialog.windowTitle(), "Scan COM Port");
  dialog.show();
  ASSERT_TRUE(WaitForScan(dialog));
  // Port 5 is preferred and goes first, then the scan counts up from 1 and ends at 4, so nothing
  // after 4 is listed.
  EXPECT_EQ(Lines(dialog), QStringList({"COM Port : 5 Not Find", "COM Port : 1 Not Find", "COM Port : 2 Not Find",
                                        "COM Port : 3 Not Find", "COM Port : 4 Find"}));
  EXPECT_EQ(notices_.messages, QStringList{"COM Port : 4 Find"});
  ASSERT_NE(dialog.list()->currentItem(), nullptr);
  EXPECT_EQ(dialog.list()->currentItem()->text(), "COM Port : 4 Find");
  dialog.okButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.resultPort(), 4u);
}

TEST_F(ScanComPortDialogTest, NoAnsweringPortSaysSoAndOkHandsBackPortThree) {
  app::ScanComPortDialog dialog(Environment(), 30, serial::ScanVariant::kCmgfOnly);  // nothing answers
  dialog.show();
  ASSERT_TRUE(WaitForScan(dialog));
  const QStringList lines = Lines(dialog);
  ASSERT_EQ(lines.size(), 21);  // the preferred port outside 1 to 20 adds one attempt
  EXPECT_EQ(lines.front(), "COM Port : 30 Not Find");
  EXPECT_EQ(lines.back(), "COM Port : 20 Not Find");
  EXPECT_EQ(notices_.messages, QStringList{serial::kScanNoDeviceMessage});
  dialog.accept();
  EXPECT_EQ(dialog.resultPort(), serial::kScanFallbackPort);
}

TEST_F(ScanComPortDialogTest, CancelDuringTheScanStopsBeforeTheNextPort) {
  GsmModuleOptions options;
  StartModule(options);
  module_->SetSilent(true);  // COM4 is there but never answers: each probe waits
  app::ScanComPortDialog dialog(Environment(), kTrackerPort, serial::ScanVariant::kTwoProbes);
  // The cancel is connected after this call, so the test counts on show() returning before the
  // first line is logged.
  dialog.show();
  // Cancel as soon as the first attempt has been logged.
  QObject::connect(dialog.list()->model(), &QAbstractItemModel::rowsInserted, &dialog,
                   [&dialog] { dialog.cancelButton()->click(); });
  QSignalSpy finished(&dialog, &app::ScanComPortDialog::scanFinished);
  ASSERT_TRUE(finished.wait(30000));
  // A second line here would mean another port was tried after the cancel.
  EXPECT_EQ(Lines(dialog), QStringList{"COM Port : 4 Not Find"});
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(notices_.messages.isEmpty());
}

TEST_F(ScanComPortDialogTest, AModuleThatAnswersTooLateIsNotFound) {
  GsmModuleOptions options;
  // The reply is held back for three short probe times, so it comes after a probe of that length
  // has given up.
  options.replyDelay = kShortProbe * 3;
  StartModule(options);
  app::ScanComPortDialog dialog(Environment(), kTrackerPort, serial::ScanVariant::kCmgfOnly);
  dialog.show();
  ASSERT_TRUE(WaitForScan(dialog));
  EXPECT_EQ(Lines(dialog).front(), "COM Port : 4 Not Find");
  // The late reply must not be credited to a port tried afterwards either.
  EXPECT_FALSE(dialog.foundPort());
}

}  // namespace
}  // namespace norvane::test
