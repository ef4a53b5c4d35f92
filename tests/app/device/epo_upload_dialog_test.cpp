// "KV-310 EPO Upload Tool": the source choice, the file check from a picked
// file, and the download from a real FTP server on loopback.
#include "app/device/epo_upload_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <chrono>

#include "tests/app/device/device_test_fixture.h"
#include "tests/device/transfer/epo_test_files.h"
#include "tests/device/transfer/ftp_test_server.h"

namespace norvane::test {
namespace {

// The tests press the dialog's own buttons and then read its labels, its unit count and the
// recorded messages. RunUpload is the common path: start, wait for uploadFinished, return the
// units; the cancel test repeats these steps by hand because it has to act in the middle. Server
// settings are filled in before MakeDialog, which passes the environment on. No module simulator
// is started, so the tracker's side stays silent and the checks concern the file and its download.
constexpr int kUploadWaitMs = 60000;
constexpr const char* kFtpUser = "epouser";
constexpr const char* kFtpPassword = "epo-pass";

class EpoUploadDialogTest : public DeviceDialogTest {
 protected:
  std::unique_ptr<app::EpoUploadDialog> MakeDialog() {
    // Downloads go under the test's temporary folder, which is new for each test, so a file found
    // there was put there by that test.
    return std::make_unique<app::EpoUploadDialog>(Environment(), nullptr, dir_ / "Download");
  }
  uint32_t RunUpload(app::EpoUploadDialog& dialog) {
    // Connected before the click, so a quick failure is still counted.
    QSignalSpy finished(&dialog, &app::EpoUploadDialog::uploadFinished);
    dialog.startButton()->click();
    // Checked before events run again: the button has to be off as soon as click() returns, or a
    // second upload could be started.
    EXPECT_FALSE(dialog.startButton()->isEnabled());
    EXPECT_TRUE(finished.wait(kUploadWaitMs));
    EXPECT_TRUE(dialog.startButton()->isEnabled());
    return dialog.lastUnits();
  }
};

TEST_F(EpoUploadDialogTest, ShowsItsStepsAndEnablesThePathOnlyForAFile) {
  auto dialog = MakeDialog();
  EXPECT_EQ(dialog->windowTitle(), "KV-310 EPO Upload Tool");
  EXPECT_EQ(dialog->statusLabel()->text(), "Upload Status ... ");
  // The fixture's port 4 is preselected, while the list itself begins at 1.
  EXPECT_EQ(dialog->portCombo()->currentText(), "4");
  EXPECT_EQ(dialog->portCombo()->itemText(0), "1");
  EXPECT_TRUE(dialog->fromServer()->isChecked());
  EXPECT_FALSE(dialog->pathEdit()->isEnabled());
  EXPECT_FALSE(dialog->browseButton()->isEnabled());
  dialog->fromFile()->click();
  EXPECT_TRUE(dialog->pathEdit()->isEnabled());
  EXPECT_TRUE(dialog->browseButton()->isEnabled());
  EXPECT_EQ(dialog->model().source(), transfer::EpoSource::kFile);
  dialog->fromServer()->click();
  EXPECT_FALSE(dialog->pathEdit()->isEnabled());
}

TEST_F(EpoUploadDialogTest, PickedFileIsCheckedAndABadOneSaysSo) {
  struct Case {
    size_t size;
    uint32_t units;
  };
  // 1494 fits units of 180 bytes, rounded up: 268800 / 180 = 1493.3. The next size is just 60
  // bytes longer and is refused, as are a short and an empty file, with 0 units.
  for (const Case& c : {Case{268800, 1494}, Case{268860, 0}, Case{1000, 0}, Case{0, 0}}) {
    SCOPED_TRACE(c.size);
    const auto path = dir_ / ("picked" + std::to_string(c.size) + ".epo");
    WriteEpoFile(path, c.size);
    // A new dialog for each size, so that a status text cannot carry over from the case before.
    auto dialog = MakeDialog();
    dialog->fromFile()->click();
    dialog->pathEdit()->setText(QString::fromStdString(path.string()));
    EXPECT_EQ(RunUpload(*dialog), c.units);
    if (c.units == 0) {
      EXPECT_EQ(dialog->statusLabel()->text(), "EPO File error!");
    } else {
      // Says no more than that the file check passed; with nothing answering on the port, the
      // upload itself is not judged.
      EXPECT_NE(dialog->statusLabel()->text(), "EPO File error!");
    }
  }
}

TEST_F(EpoUploadDialogTest, DownloadsBothFilesFromTheServerAndChecksThem) {
  const auto root = dir_ / "ftp";
  std::filesystem::create_directory(root);
  // The two files differ in fill letter and size, so a mix-up of their names would show in the
  // checks below.
  WriteEpoFile(root / "MTK14.EPO", 268800, 'F');
  WriteEpoFile(root / "MTK7d.EPO", 1800, 'S');
  FtpTestServer server(root, kFtpUser, kFtpPassword);
  settings_.ftpHost = "127.0.0.1";
  settings_.ftpPort = server.port();
  settings_.ftpUser = kFtpUser;
  settings_.ftpPassword = kFtpPassword;
  auto dialog = MakeDialog();
  // 1800 / 180 = 10 units; the 14-day file would have given 1494.
  EXPECT_EQ(RunUpload(*dialog), 10u);  // the 7-day file is checked first
  EXPECT_TRUE(notices_.messages.isEmpty()) << notices_.messages.join("|").toStdString();
  EXPECT_EQ(ReadText(dir_ / "Download" / "MTK7d.EPO"), std::string(1800, 'S'));
  EXPECT_EQ(std::filesystem::file_size(dir_ / "Download" / "MTK14.EPO"), 268800u);
}

TEST_F(EpoUploadDialogTest, UnreachableServerShowsDownloadFailAndTheStatus) {
  settings_.ftpHost = "127.0.0.1";
  // No server is started on this port, so the download has nothing to connect to.
  settings_.ftpPort = FreeLoopbackPort();
  auto dialog = MakeDialog();
  EXPECT_EQ(RunUpload(*dialog), 0u);
  EXPECT_EQ(notices_.messages, QStringList{"Download fail..."});
  EXPECT_EQ(dialog->statusLabel()->text(), "Download file error!");
}

TEST_F(EpoUploadDialogTest, SlowDownloadShowsItsRateAndCancelStopsIt) {
  const auto root = dir_ / "ftp";
  std::filesystem::create_directory(root);
  WriteEpoFile(root / "MTK14.EPO", 268800, 'F');
  WriteEpoFile(root / "MTK7d.EPO", 1800, 'S');
  // At this rate the large file takes about 16 seconds (268800 / 16384), which leaves time to
  // cancel.
  FtpTestServer server(root, kFtpUser, kFtpPassword, {.bytesPerSecond = 16384});
  settings_.ftpHost = "127.0.0.1";
  settings_.ftpPort = server.port();
  settings_.ftpUser = kFtpUser;
  settings_.ftpPassword = kFtpPassword;
  auto dialog = MakeDialog();
  QSignalSpy finished(dialog.get(), &app::EpoUploadDialog::uploadFinished);
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  dialog->startButton()->click();
  EXPECT_TRUE(dialog->cancelButton()->isEnabled());

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kUploadWaitMs);
  QLabel* details = dialog->progressView()->details();
  // Progress reaches the label through the event loop, so the loop has to process events. The
  // deadline turns a missing text into a failed check instead of a hang.
  while (!details->text().contains("left") && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // The total names the large file, so the cancel below hits that one and not the 1800-byte file.
  EXPECT_TRUE(details->text().contains(" of 268800 bytes, ")) << details->text().toStdString();
  dialog->cancelButton()->click();

  ASSERT_TRUE(finished.wait(kUploadWaitMs));
  EXPECT_EQ(dialog->lastUnits(), 0u);
  // A cancel is the operator's own choice and is shown in the status line, without a failure box.
  EXPECT_TRUE(notices_.messages.isEmpty()) << notices_.messages.join("|").toStdString();
  EXPECT_EQ(dialog->statusLabel()->text(), transfer::kDownloadCancelledStatus);
  EXPECT_TRUE(dialog->startButton()->isEnabled());
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  // The part already received must not stay behind under the final name, where it could be taken
  // for a complete file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Download" / "MTK14.EPO"));
}

}  // namespace
}  // namespace norvane::test
