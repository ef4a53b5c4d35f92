// The "KV-310 setup" / "KV-220 setup" dialog against the GSM-module simulator
// on a pseudo-terminal, with the editing sheets answered as a user would and
// the tracker registry on a SQLite file.
#include "app/device/tracker_usb_setup_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/device/kv220_setup_sheet.h"
#include "app/device/kv310_setup_sheet.h"
#include "app/device/scan_com_port_dialog.h"
#include "app/device/sim_pin_dialog.h"
#include "device/sheet_checks.h"
#include "tests/app/device/device_test_fixture.h"
#include "tests/app/device/modal_driver.h"

namespace norvane::test {
namespace {

// Runs complete setup attempts: the simulator is loaded with a tracker's messages, the dialog is
// built on the fixture's registry and environment, and RunSetup() reads the tracker, opens the
// sheet and writes the result back. RunSetup() does not return while a sheet or PIN dialog is
// open, so a test registers its answers with a ModalDriver first; the driver's timer then fills in
// and closes each dialog from within the nested event loop. Afterwards the tests look at the
// dialog's result, the notices, the module's messages and the registry.
constexpr double kPauseScale = 0.01;
constexpr const char* kImei = "353451040123456";
// Used for both models. The server address is not part of it and follows as a message of its own.
const std::string kGprs = "3000,internet,web,secret,8.8.8.8,8.8.4.4,";
// Holds the name Dog, followed by the time offset +8.00 and the report mode 9; the first test
// looks for these three side by side after changing the name.
const std::string kKv310First = "1,5,60,120,3,12,300,2,Dog,+8.00,9,60,1,0,20,";
const std::string kKv310Second = "0911,0922,0933,0944,0955,0966,0977,";
// Its three long phone numbers differ from the list below, so quick dials filled from the wrong
// message would be noticed.
const std::string kKv220First = "1,1,0,4,1,1,0911111111,0922222222,0933333333,Truck 7,+8.00,30,,4321,0105,";
// The sheet shows these as its phone list and the first three as quick dials as well: quick dial 0
// reads 01 and list entry 2 reads 03.
const std::string kKv220Phones = "01,02,03,04,05,06,07,08,09,10,";

class TrackerUsbSetupDialogTest : public DeviceDialogTest {
 protected:
  std::unique_ptr<app::TrackerUsbSetupDialog> MakeDialog(device::TrackerModel model) {
    auto dialog = std::make_unique<app::TrackerUsbSetupDialog>(model, Environment(), *directory_, nullptr, nullptr,
                                                               device::DevicePacing(kPauseScale, 1.0));
    // A fixed offset keeps the outcome the same whatever time zone the test machine is in; 480 /
    // 60 = 8 agrees with the +8.00 in the messages.
    dialog->setup().SetLocalOffsetSource([] { return 480; });
    return dialog;
  }

  static GsmModuleOptions Kv310Module() {
    GsmModuleOptions options;
    options.model = ModuleModel::kKv310;
    // The order matters: the test finds the rewritten first message again at index 0 of the
    // module's messages.
    options.messages = {kKv310First, kKv310Second, kGprs, std::string("track.example.com,")};
    return options;
  }
  static GsmModuleOptions Kv220Module() {
    // The model is left at the options' default here, while the KV-310 variant sets it explicitly.
    GsmModuleOptions options;
    options.messages = {kKv220First, kKv220Phones, kGprs, std::string("10.0.0.1,")};
    return options;
  }
};

TEST_F(TrackerUsbSetupDialogTest, Kv310SetupReadsEditsWritesAndRegistersTheTracker) {
  StartModule(Kv310Module());
  auto dialog = MakeDialog(device::TrackerModel::kKv310);
  EXPECT_EQ(dialog->windowTitle(), "KV-310 setup");
  EXPECT_EQ(dialog->portCombo()->currentText(), "4");
  EXPECT_EQ(dialog->portCombo()->itemText(0), "3");
  EXPECT_EQ(dialog->portCombo()->itemText(dialog->portCombo()->count() - 1), "20");

  ModalDriver driver;
  QString shownName, shownFirmware, shownImei, shownMode;
  bool controlsDisabled = false;
  // Runs while RunSetup() is still waiting for the sheet, so this is the one place where the
  // locked controls can be seen. The values read from the tracker are copied before the fields are
  // overwritten.
  driver.On<app::Kv310SetupSheet>([&](app::Kv310SetupSheet* sheet) {
    controlsDisabled = !dialog->setupButton()->isEnabled() && !dialog->cancelButton()->isEnabled() &&
                       !dialog->scanButton()->isEnabled() && !dialog->portCombo()->isEnabled();
    shownName = sheet->identity().name()->text();
    shownFirmware = sheet->identity().firmware()->text();
    shownImei = sheet->identity().imei()->text();
    shownMode = sheet->reportMode()->currentText();
    sheet->identity().name()->setText("Rex");
    sheet->identity().phone()->setText("0912345678");
    sheet->sensitivity()->setText("33");
    // Closes the sheet, after which RunSetup() goes on to write the tracker and register it.
    sheet->accept();
  });
  dialog->RunSetup();

  EXPECT_TRUE(controlsDisabled);
  EXPECT_EQ(shownName, "Dog");
  EXPECT_EQ(shownImei, kImei);
  EXPECT_EQ(shownFirmware, "KV-310 V2.07 (2012/05/21)");
  EXPECT_EQ(shownMode, "GPRS Period Report: mode 9");
  EXPECT_EQ(dialog->lastResult(), device::SetupResult::kSetupOk);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(Saw(device::kSetupOkMessage)) << notices_.messages.join("|").toStdString();
  EXPECT_EQ(settings_.kvPort, kTrackerPort);
  const auto stored = module_->messages();
  // The entry may be empty, so this ends the test before it is dereferenced below.
  ASSERT_TRUE(stored[0]);
  // Searching with the neighbouring fields shows that Rex took the place of Dog while the offset
  // and the report mode stayed as they were.
  EXPECT_NE(stored[0]->find(",Rex,+8.00,9,"), std::string::npos) << *stored[0];
  EXPECT_NE(stored[0]->find(",33,"), std::string::npos) << *stored[0];
  const auto tracker = registry_->FindByImei(kImei);
  ASSERT_TRUE(tracker);
  EXPECT_EQ(tracker->name, "Rex");
  EXPECT_EQ(tracker->phone, "0912345678");
  EXPECT_EQ(tracker->trackerType, 2);
}

TEST_F(TrackerUsbSetupDialogTest, RefusedSheetKeepsTheSheetOpenUntilTheEntryIsFixed) {
  StartModule(Kv310Module());
  auto dialog = MakeDialog(device::TrackerModel::kKv310);
  ModalDriver driver;
  bool stayedOpen = false;
  driver.On<app::Kv310SetupSheet>([&](app::Kv310SetupSheet* sheet) {
    sheet->identity().phone()->clear();
    sheet->accept();
    // Looked at between the two tries: the first accept() must have left the sheet open and not
    // accepted.
    stayedOpen = sheet->isVisible() && sheet->result() != QDialog::Accepted;
    // The second try has to be made in this same call, because ModalDriver hands an open dialog to
    // its handler only once.
    sheet->identity().phone()->setText("0912");
    sheet->accept();
  });
  dialog->RunSetup();
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(Saw(device::kPhoneBlankMessage));
  EXPECT_EQ(dialog->lastResult(), device::SetupResult::kSetupOk);
}

TEST_F(TrackerUsbSetupDialogTest, NoTrackerOnThePortLeavesTheDialogOpenForAnotherTry) {
  auto dialog = MakeDialog(device::TrackerModel::kKv220);
  EXPECT_EQ(dialog->windowTitle(), "KV-220 setup");
  dialog->portCombo()->setEditText("9");  // no device file for COM9
  // No ModalDriver is needed: the attempt has to fail before a sheet opens, so nothing waits for
  // an answer.
  dialog->RunSetup();
  EXPECT_EQ(dialog->lastResult(), device::SetupResult::kFailed);
  EXPECT_TRUE(Saw(device::kNoDeviceMessage));
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  // The controls locked during the attempt must be usable again, or the user could not pick
  // another port.
  EXPECT_TRUE(dialog->setupButton()->isEnabled());
  EXPECT_TRUE(dialog->cancelButton()->isEnabled());
  EXPECT_TRUE(dialog->scanButton()->isEnabled());
  EXPECT_TRUE(dialog->portCombo()->isEnabled());
  EXPECT_EQ(settings_.kvPort, kTrackerPort);  // only a KV-310 setup remembers its port
}

TEST_F(TrackerUsbSetupDialogTest, Kv220SimPinIsAskedThenTheSheetShowsWhatWasRead) {
  GsmModuleOptions options = Kv220Module();
  options.simPin = "2468";
  StartModule(options);
  auto dialog = MakeDialog(device::TrackerModel::kKv220);
  ModalDriver driver;
  QString pinTitle;
  driver.On<app::SimPinDialog>([&](app::SimPinDialog* pin) {
    pinTitle = pin->windowTitle();
    EXPECT_EQ(pin->pinEdit()->echoMode(), QLineEdit::Password);
    // The blanks must be dropped before the code goes to the module, which is unlocked with 2468.
    pin->pinEdit()->setText(" 2468 ");
    pin->accept();
  });
  QString quickDial1, phone3, returnType, fixTime;
  // The driver picks a handler by the dialog's type, so both can be registered up front; this one
  // gets its turn once the PIN dialog has closed.
  driver.On<app::Kv220SetupSheet>([&](app::Kv220SetupSheet* sheet) {
    quickDial1 = sheet->quickDial(0)->text();
    phone3 = sheet->phoneNumber(2)->text();
    returnType = sheet->returnType()->currentText();
    fixTime = sheet->maxFixTime()->currentText();
    // Cancelling here ends the setup after reading, which is why the tracker must not turn up in
    // the registry below.
    sheet->reject();
  });
  dialog->RunSetup();
  EXPECT_EQ(pinTitle, "Enter SIM PIN code");
  EXPECT_TRUE(module_->simUnlocked());
  EXPECT_TRUE(Saw(device::kSimPinCorrectMessage));
  EXPECT_EQ(quickDial1, "01");
  EXPECT_EQ(phone3, "03");
  EXPECT_EQ(returnType, "SMS");
  EXPECT_EQ(fixTime, "4");
  EXPECT_NE(dialog->lastResult(), device::SetupResult::kSetupOk);
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(registry_->FindByImei(kImei));
}

TEST_F(TrackerUsbSetupDialogTest, CancelledSimPinEndsTheAttemptWithItsMessage) {
  GsmModuleOptions options = Kv220Module();
  options.simPin = "2468";
  StartModule(options);
  auto dialog = MakeDialog(device::TrackerModel::kKv220);
  ModalDriver driver;
  // There is no handler for the setup sheet, because the attempt must end here without opening
  // one.
  driver.On<app::SimPinDialog>([](app::SimPinDialog* pin) { pin->reject(); });
  dialog->RunSetup();
  EXPECT_TRUE(Saw(device::kSimPinErrorMessage));
  EXPECT_EQ(dialog->lastResult(), device::SetupResult::kFailed);
  EXPECT_TRUE(dialog->setupButton()->isEnabled());
}

TEST_F(TrackerUsbSetupDialogTest, ScanPutsTheAnsweringPortIntoTheCombo) {
  StartModule(Kv310Module());
  auto dialog = MakeDialog(device::TrackerModel::kKv310);
  // Moves the combo away from 4, so that finding 4 there at the end can only be the work of the
  // scan.
  dialog->portCombo()->setEditText("9");
  ModalDriver driver;
  driver.On<app::ScanComPortDialog>([](app::ScanComPortDialog* scan) {
    // The driver polls every 20 ms, so the scan may be over before it sees the dialog. The signal
    // would then not come again, and OK is pressed at once; otherwise the press waits for the end
    // of the scan.
    if (scan->scanDone()) {
      scan->okButton()->click();
    } else {
      QObject::connect(scan, &app::ScanComPortDialog::scanFinished, scan, [scan] { scan->okButton()->click(); });
    }
  });
  // Returns only after the scan dialog has closed, so the combo can be checked right away.
  dialog->scanButton()->click();
  EXPECT_EQ(dialog->portCombo()->currentText(), "4");
  EXPECT_EQ(notices_.messages, QStringList{"COM Port : 4 Find"});
}

}  // namespace
}  // namespace norvane::test
