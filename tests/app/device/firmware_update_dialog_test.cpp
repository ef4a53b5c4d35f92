// "Update KV-310 firmware" end to end: the dialog's worker runs the real
// update through the product's serial port classes on a pseudo-terminal,
// and lrzsz's rb receives the YMODEM batch behind a simulated loader.
#include "app/device/firmware_update_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>

#include "tests/app/device/device_test_fixture.h"
#include "tests/app/device/rb_loader.h"

namespace norvane::test {
namespace {

// Each test writes a firmware file, sets up what sits at the other end of the pseudo-terminal (an
// rb loader, the module simulator or nothing), starts the update and waits for updateFinished
// while Qt's event loop runs. The outcome is then read from three sides: the dialog's controls and
// status, the recorded messages and questions, and what the other end received. Answers to
// questions are set before the update starts, because they are used up while it runs.
constexpr int kUpdateWaitMs = 60000;
constexpr double kPauseScale = 0.01;  // the configuration read's pauses

// Shortens the waits so that a test takes seconds. Fields not set here keep their defaults, and
// tests that need a silent loader or a slow file change single values.
transfer::FirmwareTimings FastTimings() {
  transfer::FirmwareTimings t;
  t.modelReplyMs = 300;
  t.loaderReplyMs = 2000;
  t.afterLoaderMs = 500;  // the loader switches to YMODEM before the transfer begins
  t.afterTransferMs = 500;  // the loader (here rb) ends the batch before the restart request
  t.afterRestartMs = 0;
  t.sourcePauseMs = 1;
  return t;
}

class FirmwareUpdateDialogTest : public DeviceDialogTest {
 protected:
  // The transfer's tests leave the backup out: their loaders do not speak the AT dialogue.
  std::unique_ptr<app::FirmwareUpdateDialog> MakeDialog(transfer::FirmwareTimings timings = FastTimings(),
                                                        bool backup = false, double readTimeoutScale = 1.0) {
    auto dialog = std::make_unique<app::FirmwareUpdateDialog>(
        Environment(), *directory_, nullptr,
        app::FirmwareDialogOptions{timings, device::DevicePacing(kPauseScale, readTimeoutScale), backups()});
    // Sets the box either way, so this helper hides the dialog's own default; the backup test
    // builds a plain dialog to check that.
    dialog->backupCheck()->setChecked(backup);
    return dialog;
  }
  std::filesystem::path backups() const { return dir_.path() / "Backups"; }
  std::vector<std::filesystem::path> BackupFiles() const {
    std::vector<std::filesystem::path> files;
    // The folder is not created by the fixture, and directory_iterator throws on a missing one, so
    // no folder counts as no backups.
    if (std::filesystem::exists(backups())) {
      for (const auto& entry : std::filesystem::directory_iterator(backups())) files.push_back(entry.path());
    }
    return files;
  }
  // Fills the file from a fixed seed, so each run sends the same bytes, including control
  // characters that a transfer has to carry unchanged. Returns the content for comparison with
  // what arrived.
  std::string WriteFirmware(const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    std::mt19937 random(7);
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    // The unnamed stream is closed at the end of the statement, so the file is complete on disk
    // before a dialog opens it.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return bytes;
  }
  static std::string ReadFile(const std::filesystem::path& path) {
    // Reads byte for byte without skipping white space. A missing file gives an empty string,
    // which then fails the caller's comparison.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(FirmwareUpdateDialogTest, UpdateSendsTheFileToRbRestartsTheTrackerAndCloses) {
  const std::string firmware = WriteFirmware("Main.BIN", 1500);  // one 1024-byte and four 128-byte blocks
  const std::filesystem::path received = dir_ / "received";
  std::filesystem::create_directory(received);
  // Has to exist before the update starts, so that someone answers the loader request.
  RbLoader loader(pty_, received);

  auto owned = MakeDialog();
  app::FirmwareUpdateDialog& dialog = *owned;
  EXPECT_EQ(dialog.windowTitle(), "Update KV-310 firmware");
  EXPECT_EQ(dialog.portCombo()->currentText(), "4");
  EXPECT_TRUE(dialog.fileEdit()->isReadOnly());
  dialog.SetFirmwareFile(QString::fromStdString((dir_ / "Main.BIN").string()));
  dialog.show();
  QSignalSpy finished(&dialog, &app::FirmwareUpdateDialog::updateFinished);
  dialog.updateButton()->click();
  // Checked right after the click, before events run again: nothing that could change the port or
  // file, or start a second update, may stay usable.
  for (QWidget* control : std::initializer_list<QWidget*>{dialog.selectButton(), dialog.scanButton(),
                                                          dialog.portCombo(), dialog.exitButton(),
                                                          dialog.updateButton()}) {
    EXPECT_FALSE(control->isEnabled());
  }
  dialog.reject();  // refused while the transfer runs
  EXPECT_TRUE(dialog.isVisible());

  ASSERT_TRUE(finished.wait(kUpdateWaitMs));
  // The first argument of the first signal is the success flag.
  EXPECT_TRUE(finished.front().front().toBool()) << notices_.messages.join("|").toStdString();
  EXPECT_EQ(notices_.messages, QStringList{"Update Main.BIN firmware OK !"});
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.progressBar()->value(), 100);
  EXPECT_EQ(dialog.statusLabel()->text(), "1500 bytes of 1500 - 100%");
  // rb's exit status: 0 for a complete batch, and -1 as long as it is still running.
  EXPECT_EQ(loader.rbStatus(), 0);
  // 1500 - 1024 leaves 476 bytes, sent as four blocks of 128, so 36 bytes are padding. Equality
  // shows that the padding was cut off again. The file arrives under a lower-case name, while the
  // messages keep "Main.BIN".
  EXPECT_TRUE(ReadFile(received / "main.bin") == firmware) << "rb saved another file";
  EXPECT_TRUE(loader.restartRequested());
  // One question means that just the confirmation was asked, not the one about a tracker that does
  // not answer.
  ASSERT_EQ(notices_.questions.size(), 1);
  // The hash between the two checked ends is not compared.
  EXPECT_TRUE(notices_.questions[0].startsWith("Send Main.BIN (1,500 bytes, SHA-256 ")) << notices_.questions[0].toStdString();
  EXPECT_TRUE(notices_.questions[0].endsWith(") to the tracker on COM4?"));
}

TEST_F(FirmwareUpdateDialogTest, DeclinedConfirmationSendsNothing) {
  WriteFirmware("Main.BIN", 300);
  auto owned = MakeDialog();
  app::FirmwareUpdateDialog& dialog = *owned;
  dialog.SetFirmwareFile(QString::fromStdString((dir_ / "Main.BIN").string()));
  dialog.show();
  // Set before the click, since the question is answered inside it.
  notices_.answerYes = false;
  QSignalSpy finished(&dialog, &app::FirmwareUpdateDialog::updateFinished);
  dialog.updateButton()->click();
  EXPECT_EQ(notices_.questions.size(), 1);
  EXPECT_TRUE(dialog.updateButton()->isEnabled());
  // The wait is expected to run out: its 300 ms give a wrongly started update time to show itself.
  EXPECT_FALSE(finished.wait(300));
  // Reads the tracker's end of the line. Empty means that not one byte was sent, neither the model
  // check nor the loader request.
  EXPECT_EQ(pty_.ReadController(std::chrono::milliseconds(100)), "") << "the loader was asked";
  EXPECT_TRUE(notices_.messages.isEmpty());
}

TEST_F(FirmwareUpdateDialogTest, SilentLoaderReportsTheBusyPortAndEnablesTheControlsAgain) {
  WriteFirmware("fw.bin", 300);
  transfer::FirmwareTimings timings = FastTimings();
  // This wait runs its full length here because nobody answers, so it is cut from 2000 to 300 ms.
  timings.loaderReplyMs = 300;
  auto owned = MakeDialog(timings);
  app::FirmwareUpdateDialog& dialog = *owned;
  dialog.SetFirmwareFile(QString::fromStdString((dir_ / "fw.bin").string()));
  dialog.show();
  QSignalSpy finished(&dialog, &app::FirmwareUpdateDialog::updateFinished);
  dialog.StartUpdate();
  ASSERT_TRUE(finished.wait(kUpdateWaitMs));
  EXPECT_FALSE(finished.front().front().toBool());
  EXPECT_EQ(notices_.messages, QStringList{"COM Port is opened by another program !"});
  // Nothing answered the model check either: the operator was asked, and said to send anyway.
  ASSERT_EQ(notices_.questions.size(), 2);
  EXPECT_EQ(notices_.questions[1], "No KV-310 answered on COM4. If its loader is waiting after a failed update, "
                                   "send the firmware anyway?");
  // The dialog is not accepted after a failure, and its controls return, so the operator can try
  // again.
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.updateButton()->isEnabled());
  EXPECT_TRUE(dialog.exitButton()->isEnabled());
  EXPECT_TRUE(dialog.selectButton()->isEnabled());
}

TEST_F(FirmwareUpdateDialogTest, NoFileChosenFailsAfterTheLoaderAnswered) {
  const std::filesystem::path received = dir_ / "received";
  std::filesystem::create_directory(received);
  // Without an answering loader the update would end earlier, with the busy-port message, and the
  // missing file would not be reached.
  RbLoader loader(pty_, received);
  auto owned = MakeDialog();
  app::FirmwareUpdateDialog& dialog = *owned;
  dialog.show();
  QSignalSpy finished(&dialog, &app::FirmwareUpdateDialog::updateFinished);
  dialog.StartUpdate();
  ASSERT_TRUE(finished.wait(kUpdateWaitMs));
  EXPECT_FALSE(finished.front().front().toBool());
  EXPECT_EQ(notices_.messages, QStringList{"Failed to update firmware."});
  // What the tracker can do now stays in view once the message is closed.
  EXPECT_EQ(dialog.statusLabel()->text(), transfer::kFileUnreadableAdvice);
  EXPECT_TRUE(dialog.updateButton()->isEnabled());
}

// Cancel in the middle of the file: rb is told with CAN and ends at once,
// the dialog says the loader is waiting, and the controls come back.
TEST_F(FirmwareUpdateDialogTest, CancelEndsTheTransferAndLeavesTheDialogForAnotherTry) {
  // 200 * 1024 = 204800 bytes, the total that the progress text is checked for below.
  WriteFirmware("Main.BIN", 200 * 1024);
  const std::filesystem::path received = dir_ / "received";
  std::filesystem::create_directory(received);
  RbLoader loader(pty_, received);
  transfer::FirmwareTimings timings = FastTimings();
  timings.sourcePauseMs = 20;  // long enough to press Cancel in the middle
  auto owned = MakeDialog(timings);
  app::FirmwareUpdateDialog& dialog = *owned;
  dialog.SetFirmwareFile(QString::fromStdString((dir_ / "Main.BIN").string()));
  dialog.show();
  QSignalSpy finished(&dialog, &app::FirmwareUpdateDialog::updateFinished);
  EXPECT_FALSE(dialog.cancelButton()->isEnabled());
  dialog.updateButton()->click();
  EXPECT_TRUE(dialog.cancelButton()->isEnabled());

  // Bytes, rate and time left are shown beside the bar while the file goes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUpdateWaitMs);
  // The text is set through the event loop, so events are processed here until the time left
  // appears. The deadline also limits the wait for rb further down.
  while (!dialog.progressView()->details()->text().contains("left") && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  const QString details = dialog.progressView()->details()->text();
  EXPECT_TRUE(details.contains(" of 204800 bytes, ") && details.contains(" kB/s, ")) << details.toStdString();
  dialog.cancelButton()->click();
  // Off at once, though the worker is still ending the transfer, so Cancel cannot be pressed
  // twice.
  EXPECT_FALSE(dialog.cancelButton()->isEnabled());

  ASSERT_TRUE(finished.wait(kUpdateWaitMs));
  EXPECT_FALSE(finished.front().front().toBool());
  EXPECT_EQ(notices_.messages, QStringList{transfer::kFirmwareCancelledMessage});
  EXPECT_EQ(dialog.statusLabel()->text(), transfer::kLoaderWaitingAdvice);
  // Shows that the cancel came before the end; at 100 the test would have proved nothing about a
  // cut-off transfer.
  EXPECT_LT(dialog.progressBar()->value(), 100);
  EXPECT_TRUE(dialog.updateButton()->isEnabled());
  EXPECT_TRUE(dialog.exitButton()->isEnabled());
  EXPECT_FALSE(dialog.cancelButton()->isEnabled());
  // A restart request belongs to a completed transfer; after a cancel the loader is left waiting
  // for another try.
  EXPECT_FALSE(loader.restartRequested());
  // rb ends in its own time after the dialog has finished, so its status is polled until it is no
  // longer -1.
  while (loader.rbStatus() == -1 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Two different failures: 0 would mean that rb accepted the shortened file as complete, -1 that
  // the cancel never reached it.
  EXPECT_NE(loader.rbStatus(), 0) << "rb took a cut-short file";
  EXPECT_NE(loader.rbStatus(), -1) << "rb still waits for blocks";
}

// Ticked by default: the tracker's configuration is read and saved before
// anything goes to its loader; the file is what `device write` takes back.
TEST_F(FirmwareUpdateDialogTest, BackupIsSavedBeforeTheLoaderIsAsked) {
  WriteFirmware("Main.BIN", 300);
  // The IMEI is not set here, so the one expected in the backup below is the simulator's own.
  GsmModuleOptions module;
  module.model = ModuleModel::kKv310;
  module.messages = {"1,5,60,120,3,12,300,2,Dog,+8.00,9,60,1,0,20,", "0911,0922,0933,0944,0955,0966,0977,",
                     "internet,user,secret,track.example.com,8500,", std::string("track.example.com,")};
  StartModule(module);
  transfer::FirmwareTimings timings = FastTimings();
  timings.loaderReplyMs = 300;  // the module does not answer "1": the update ends there
  auto dialog = MakeDialog(timings, true);
  QCheckBox* backup = dialog->backupCheck();
  // A dialog built without options and without MakeDialog, which sets the tick itself and so could
  // not show the default.
  EXPECT_TRUE(app::FirmwareUpdateDialog(Environment(), *directory_).backupCheck()->isChecked()) << "offered ticked";
  dialog->SetFirmwareFile(QString::fromStdString((dir_ / "Main.BIN").string()));
  dialog->show();
  QSignalSpy finished(dialog.get(), &app::FirmwareUpdateDialog::updateFinished);
  dialog->updateButton()->click();
  ASSERT_TRUE(finished.wait(kUpdateWaitMs));

  const std::vector<std::filesystem::path> files = BackupFiles();
  // Stops the test here if the count is wrong, because the next checks read files[0].
  ASSERT_EQ(files.size(), 1u);
  // Model and IMEI lead the file name; what follows the last dash is left open.
  EXPECT_TRUE(files[0].filename().string().starts_with("kv310-353451040123456-")) << files[0];
  const std::string text = ReadFile(files[0]);
  EXPECT_NE(text.find("model = kv310"), std::string::npos) << text;
  EXPECT_NE(text.find("imei = 353451040123456"), std::string::npos) << text;
  // The read came first, the loader request after it.
  const std::vector<std::string> commands = module_->commands();
  // The commands are in the order in which the module received them, and "1" is the loader
  // request.
  const auto loaderAsked = std::find(commands.begin(), commands.end(), "1");
  ASSERT_NE(loaderAsked, commands.end());
  // Searches just the part before the loader request. With "at+gsn" at index 0 and "1" at index 9
  // it is found; had it come later, the search would return its end, loaderAsked, and fail the
  // check.
  EXPECT_NE(std::find(commands.begin(), loaderAsked, "at+gsn"), loaderAsked) << "no read before the loader";
  EXPECT_TRUE(backup->isEnabled());
  EXPECT_EQ(notices_.messages, QStringList{"COM Port is opened by another program !"});
}

TEST_F(FirmwareUpdateDialogTest, UnreadableTrackerAsksWhetherToGoOnWithoutABackup) {
  WriteFirmware("Main.BIN", 300);
  for (const bool goOn : {false, true}) {
    SCOPED_TRACE(goOn);
    // Both rounds share the fixture's recorder, so the first round's messages and questions are
    // removed before the second is counted.
    notices_.messages.clear();
    notices_.questions.clear();
    // Scales the read's timeouts to a tenth, since each of them has to run out.
    auto dialog = MakeDialog(FastTimings(), true, 0.1);  // nothing answers: the read's waits run out
    dialog->SetFirmwareFile(QString::fromStdString((dir_ / "Main.BIN").string()));
    dialog->show();
    QSignalSpy finished(dialog.get(), &app::FirmwareUpdateDialog::updateFinished);
    // Used up in order. When going on is declined, the third answer is left over and is replaced
    // in the next round.
    notices_.answers = {true, goOn, false};  // the file, going on without a backup, a silent tracker
    dialog->updateButton()->click();
    // A signal is awaited just in the round that goes on. In the other one no update starts, so
    // the wait would run the full minute and fail.
    if (goOn) {
      ASSERT_TRUE(finished.wait(kUpdateWaitMs));
    }
    // Two questions when the operator declines; a further one about the silent tracker may follow
    // when the update goes on. In the declining round this is checked directly after the click, so
    // the read has ended by the time click() returns.
    ASSERT_GE(notices_.questions.size(), 2);
    EXPECT_EQ(notices_.questions[1], "The tracker's configuration could not be read. Update the firmware without "
                                     "saving it first?");
    // Holds in both rounds: a failed read must not leave an empty or partial file that looks like
    // a backup.
    EXPECT_TRUE(BackupFiles().empty());
    if (!goOn) {
      // No signal at all, not one that reports failure: the update was given up before it began.
      EXPECT_EQ(finished.count(), 0) << "the update went on";
      EXPECT_EQ(dialog->statusLabel()->text(), transfer::kNothingSentToTrackerAdvice);
      EXPECT_TRUE(dialog->updateButton()->isEnabled());
      EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    }
  }
}

}  // namespace
}  // namespace norvane::test
