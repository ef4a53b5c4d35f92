// "Update KV-310 firmware" end to end: the dialog's worker runs the real
// update through the product's serial port classes on a pseudo-terminal,
// and lrzsz's rb receives the YMODEM batch behind a simulated loader.
#include "app/device/firmware_update_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

#include <chrono>
#include <fstream>
#include <random>

#include "tests/app/device/device_test_fixture.h"
#include "tests/app/device/rb_loader.h"

namespace norvane::test {
namespace {

constexpr int kUpdateWaitMs = 60000;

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
  std::string WriteFirmware(const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    std::mt19937 random(7);
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return bytes;
  }
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(FirmwareUpdateDialogTest, UpdateSendsTheFileToRbRestartsTheTrackerAndCloses) {
  const std::string firmware = WriteFirmware("Main.BIN", 1500);  // one 1024-byte and four 128-byte blocks
  const std::filesystem::path received = dir_ / "received";
  std::filesystem::create_directory(received);
  RbLoader loader(pty_, received);

  app::FirmwareUpdateDialog dialog(Environment(), nullptr, FastTimings());
  EXPECT_EQ(dialog.windowTitle(), "Update KV-310 firmware");
  EXPECT_EQ(dialog.portCombo()->currentText(), "4");
  EXPECT_TRUE(dialog.fileEdit()->isReadOnly());
  dialog.SetFirmwareFile(QString::fromStdString((dir_ / "Main.BIN").string()));
  dialog.show();
  QSignalSpy finished(&dialog, &app::FirmwareUpdateDialog::updateFinished);
  dialog.updateButton()->click();
  for (QWidget* control : std::initializer_list<QWidget*>{dialog.selectButton(), dialog.scanButton(),
                                                          dialog.portCombo(), dialog.exitButton(),
                                                          dialog.updateButton()}) {
    EXPECT_FALSE(control->isEnabled());
  }
  dialog.reject();  // refused while the transfer runs
  EXPECT_TRUE(dialog.isVisible());

  ASSERT_TRUE(finished.wait(kUpdateWaitMs));
  EXPECT_TRUE(finished.front().front().toBool()) << notices_.messages.join("|").toStdString();
  EXPECT_EQ(notices_.messages, QStringList{"Update Main.BIN firmware OK !"});
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.progressBar()->value(), 100);
  EXPECT_EQ(dialog.statusLabel()->text(), "1500 bytes of 1500 - 100%");
  EXPECT_EQ(loader.rbStatus(), 0);
  EXPECT_TRUE(ReadFile(received / "main.bin") == firmware) << "rb saved another file";
  EXPECT_TRUE(loader.restartRequested());
  ASSERT_EQ(notices_.questions.size(), 1);
  EXPECT_TRUE(notices_.questions[0].startsWith("Send Main.BIN (1,500 bytes, SHA-256 ")) << notices_.questions[0].toStdString();
  EXPECT_TRUE(notices_.questions[0].endsWith(") to the tracker on COM4?"));
}

TEST_F(FirmwareUpdateDialogTest, DeclinedConfirmationSendsNothing) {
  WriteFirmware("Main.BIN", 300);
  app::FirmwareUpdateDialog dialog(Environment(), nullptr, FastTimings());
  dialog.SetFirmwareFile(QString::fromStdString((dir_ / "Main.BIN").string()));
  dialog.show();
  notices_.answerYes = false;
  QSignalSpy finished(&dialog, &app::FirmwareUpdateDialog::updateFinished);
  dialog.updateButton()->click();
  EXPECT_EQ(notices_.questions.size(), 1);
  EXPECT_TRUE(dialog.updateButton()->isEnabled());
  EXPECT_FALSE(finished.wait(300));
  EXPECT_EQ(pty_.ReadController(std::chrono::milliseconds(100)), "") << "the loader was asked";
  EXPECT_TRUE(notices_.messages.isEmpty());
}

TEST_F(FirmwareUpdateDialogTest, SilentLoaderReportsTheBusyPortAndEnablesTheControlsAgain) {
  WriteFirmware("fw.bin", 300);
  transfer::FirmwareTimings timings = FastTimings();
  timings.loaderReplyMs = 300;
  app::FirmwareUpdateDialog dialog(Environment(), nullptr, timings);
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
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.updateButton()->isEnabled());
  EXPECT_TRUE(dialog.exitButton()->isEnabled());
  EXPECT_TRUE(dialog.selectButton()->isEnabled());
}

TEST_F(FirmwareUpdateDialogTest, NoFileChosenFailsAfterTheLoaderAnswered) {
  const std::filesystem::path received = dir_ / "received";
  std::filesystem::create_directory(received);
  RbLoader loader(pty_, received);
  app::FirmwareUpdateDialog dialog(Environment(), nullptr, FastTimings());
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
  WriteFirmware("Main.BIN", 200 * 1024);
  const std::filesystem::path received = dir_ / "received";
  std::filesystem::create_directory(received);
  RbLoader loader(pty_, received);
  transfer::FirmwareTimings timings = FastTimings();
  timings.sourcePauseMs = 20;  // long enough to press Cancel in the middle
  app::FirmwareUpdateDialog dialog(Environment(), nullptr, timings);
  dialog.SetFirmwareFile(QString::fromStdString((dir_ / "Main.BIN").string()));
  dialog.show();
  QSignalSpy finished(&dialog, &app::FirmwareUpdateDialog::updateFinished);
  EXPECT_FALSE(dialog.cancelButton()->isEnabled());
  dialog.updateButton()->click();
  EXPECT_TRUE(dialog.cancelButton()->isEnabled());

  // Bytes, rate and time left are shown beside the bar while the file goes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUpdateWaitMs);
  while (!dialog.progressDetails()->text().contains("left") && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  const QString details = dialog.progressDetails()->text();
  EXPECT_TRUE(details.contains(" of 204800 bytes, ") && details.contains(" kB/s, ")) << details.toStdString();
  dialog.cancelButton()->click();
  EXPECT_FALSE(dialog.cancelButton()->isEnabled());

  ASSERT_TRUE(finished.wait(kUpdateWaitMs));
  EXPECT_FALSE(finished.front().front().toBool());
  EXPECT_EQ(notices_.messages, QStringList{transfer::kFirmwareCancelledMessage});
  EXPECT_EQ(dialog.statusLabel()->text(), transfer::kLoaderWaitingAdvice);
  EXPECT_LT(dialog.progressBar()->value(), 100);
  EXPECT_TRUE(dialog.updateButton()->isEnabled());
  EXPECT_TRUE(dialog.exitButton()->isEnabled());
  EXPECT_FALSE(dialog.cancelButton()->isEnabled());
  EXPECT_FALSE(loader.restartRequested());
  while (loader.rbStatus() == -1 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_NE(loader.rbStatus(), 0) << "rb took a cut-short file";
  EXPECT_NE(loader.rbStatus(), -1) << "rb still waits for blocks";
}

}  // namespace
}  // namespace norvane::test
