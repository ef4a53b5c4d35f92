// EPO download against a real FTP server on 127.0.0.1.
#include "device/transfer/epo_download.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "device/transfer/epo_file_check.h"
#include "device/transfer/epo_upload_model.h"
#include "device/transfer/transfer_cancel.h"
#include "tests/device/transfer/epo_test_files.h"
#include "tests/device/transfer/ftp_test_server.h"
#include "tests/device/transfer/recording_notices.h"
#include "tests/support/temp_dir.h"

namespace norvane::transfer {
namespace {

// The StartUpload tests change only the port in Settings, so the login the model takes from there
// by default has to match this pair.
constexpr const char* kUser = "qorvadelum";
constexpr const char* kPassword = "qorvadelum4715";

// Keeps the served folder and the receiving folder apart under one temporary directory, so a test
// can compare what was sent with what arrived. GoogleTest builds a new fixture for each test;
// within one test the notices pile up across downloads.
class EpoDownloadTest : public ::testing::Test {
 protected:
  EpoDownloadTest() {
    std::filesystem::create_directory(serverRoot());
    std::filesystem::create_directory(downloads());
  }
  std::filesystem::path serverRoot() const { return dir_ / "server"; }
  std::filesystem::path downloads() const { return dir_ / "Download"; }
  // A test passes another password to be refused at login while the server keeps expecting
  // kPassword.
  FtpAccount Account(unsigned port, const std::string& password = kPassword) const {
    return FtpAccount{"127.0.0.1", port, kUser, password};
  }
  // What a failed download must leave: no file in the folder that passes the check.
  void ExpectNothingPasses() const {
    // Every entry counts, whatever its name, so a leftover .part file that the check accepts also
    // fails the test. An empty folder satisfies this.
    for (const auto& entry : std::filesystem::directory_iterator(downloads())) {
      EXPECT_EQ(CheckEpoFile(entry.path()), 0u) << entry.path();
    }
  }

  test::TempDir dir_;
  test::RecordingNotices notices_;
};

TEST_F(EpoDownloadTest, FetchesBothFilesAsBinary) {
  test::WriteEpoFile(serverRoot() / "MTK14.EPO", 268800, '\n');  // line ends must not be touched
  // One file is all line feeds and the other all carriage returns, so a text-mode conversion of
  // either would change the bytes compared below.
  test::WriteEpoFile(serverRoot() / "MTK7d.EPO", 134400, '\r');
  test::FtpTestServer server(serverRoot(), kUser, kPassword);
  std::string detail;

  ASSERT_TRUE(DownloadEpoFiles(Account(server.port()), downloads(), notices_, &detail)) << detail;
  EXPECT_EQ(test::ReadText(downloads() / "MTK14.EPO"), test::ReadText(serverRoot() / "MTK14.EPO"));
  EXPECT_EQ(test::ReadText(downloads() / "MTK7d.EPO"), test::ReadText(serverRoot() / "MTK7d.EPO"));
  // The whole list is compared: the two statuses come once per run, not once per file.
  EXPECT_EQ(notices_.statuses, (std::vector<std::string>{kConnectingStatus, kDownloadingStatus}));
  EXPECT_TRUE(notices_.messages.empty());
  EXPECT_EQ(notices_.percents.back(), 100);
  EXPECT_FALSE(std::filesystem::exists(downloads() / "MTK14.EPO.part"));
}

TEST_F(EpoDownloadTest, ReplacesOlderCopiesAndCreatesTheFolder) {
  test::WriteEpoFile(serverRoot() / "MTK14.EPO", 600);
  test::WriteEpoFile(serverRoot() / "MTK7d.EPO", 300);
  test::FtpTestServer server(serverRoot(), kUser, kPassword);
  const auto folder = dir_ / "new" / "Download";
  std::filesystem::create_directories(folder);
  // The older copy is far larger than the 300 bytes served. The size check below then shows that
  // it was replaced, with no tail of old bytes left behind the new ones.
  test::WriteEpoFile(folder / "MTK7d.EPO", 268800);

  ASSERT_TRUE(DownloadEpoFiles(Account(server.port()), folder, notices_));
  EXPECT_EQ(std::filesystem::file_size(folder / "MTK7d.EPO"), 300u);

  // Both folder levels go, so the second download has to create the parent as well as the folder
  // itself.
  std::filesystem::remove_all(dir_ / "new");
  ASSERT_TRUE(DownloadEpoFiles(Account(server.port()), folder, notices_));
  EXPECT_EQ(std::filesystem::file_size(folder / "MTK14.EPO"), 600u);
}

TEST_F(EpoDownloadTest, FailuresShowDownloadFail) {
  test::WriteEpoFile(serverRoot() / "MTK14.EPO", 268800);
  test::WriteEpoFile(serverRoot() / "MTK7d.EPO", 268800);
  test::FtpTestServer server(serverRoot(), kUser, kPassword);
  std::string detail;

  EXPECT_FALSE(DownloadEpoFiles(Account(server.port(), "wrong"), downloads(), notices_, &detail));
  EXPECT_EQ(notices_.messages, std::vector<std::string>{kDownloadFailMessage});
  EXPECT_EQ(detail.find("wrong"), std::string::npos) << "the password is never shown: " << detail;
  ExpectNothingPasses();

  // The login is right this time and only the second file is missing, so the detail must name that
  // file. The message list is not compared again because notices_ still holds the first failure's
  // entry.
  std::filesystem::remove(serverRoot() / "MTK7d.EPO");
  EXPECT_FALSE(DownloadEpoFiles(Account(server.port()), downloads(), notices_, &detail));
  EXPECT_NE(detail.find("MTK7d.EPO"), std::string::npos) << detail;
  EXPECT_FALSE(std::filesystem::exists(downloads() / "MTK7d.EPO"));
}

TEST_F(EpoDownloadTest, ServerDownFails) {
  // No server is started on this port, so the connection itself fails and the folder must stay
  // empty, without even a partial file.
  const unsigned port = test::FreeLoopbackPort();
  EXPECT_FALSE(DownloadEpoFiles(Account(port), downloads(), notices_));
  EXPECT_EQ(notices_.messages, std::vector<std::string>{kDownloadFailMessage});
  EXPECT_TRUE(std::filesystem::is_empty(downloads()));
}

TEST_F(EpoDownloadTest, TransferCutShortLeavesNoFileThatPasses) {
  // 6000 of 268800 bytes arrive: 100 whole records, which alone would pass the check.
  test::WriteEpoFile(serverRoot() / "MTK14.EPO", 268800);
  test::WriteEpoFile(serverRoot() / "MTK7d.EPO", 268800);
  test::FtpTestServer server(serverRoot(), kUser, kPassword, {.dropAfterBytes = 6000});
  std::string detail;

  EXPECT_FALSE(DownloadEpoFiles(Account(server.port()), downloads(), notices_, &detail));
  EXPECT_EQ(notices_.messages, std::vector<std::string>{kDownloadFailMessage});
  // Had the 6000 bytes stayed under any name, CheckEpoFile would return 34 (6000 / 180 = 33.3,
  // rounded up) instead of 0.
  ExpectNothingPasses();
  EXPECT_FALSE(std::filesystem::exists(downloads() / "MTK14.EPO"));
}

// Records notices and asks for Cancel once the progress shows a rate.
class CancelOnceMeasured : public test::RecordingNotices {
 public:
  explicit CancelOnceMeasured(TransferCancel& cancel) : cancel_(cancel) {}
  void Progress(const TransferProgress& progress, const std::string& text) override {
    // Recorded before the cancel request, so the notice that triggers it is already in the list
    // when the test reads the last progress.
    RecordingNotices::Progress(progress, text);
    if (progress.secondsLeft) cancel_.Request();
  }

 private:
  TransferCancel& cancel_;
};

// At 16384 bytes a second the 268800-byte file needs about 16 seconds, which leaves time to
// measure a rate and cancel long before the end. The older copy has 1800 bytes, so any
// replacement, whole or partial, would show in the comparison.
TEST_F(EpoDownloadTest, CancelStopsASlowDownloadAndKeepsTheOlderCopies) {
  test::WriteEpoFile(serverRoot() / "MTK14.EPO", 268800);
  test::WriteEpoFile(serverRoot() / "MTK7d.EPO", 134400);
  test::WriteEpoFile(downloads() / "MTK14.EPO", 1800);  // the last download's
  const std::string older = test::ReadText(downloads() / "MTK14.EPO");
  test::FtpTestServer server(serverRoot(), kUser, kPassword, {.bytesPerSecond = 16384});
  TransferCancel cancel;
  // The same cancel object goes to the notices and to DownloadEpoFiles: a progress call made
  // during the transfer sets the request that the transfer then has to notice. It is declared
  // first because the notices keep a reference to it.
  CancelOnceMeasured notices(cancel);
  std::string detail;

  EXPECT_FALSE(DownloadEpoFiles(Account(server.port()), downloads(), notices, &detail, &cancel));
  EXPECT_EQ(detail, kDownloadCancelledStatus);
  EXPECT_EQ(notices.statuses.back(), kDownloadCancelledStatus);
  EXPECT_TRUE(notices.messages.empty()) << "the operator cancelled: no failure box";
  const TransferProgress& last = notices.progresses.back();
  // The total is that of MTK14.EPO alone, not the 403200 bytes of both files, so the cancel took
  // effect during the first file.
  EXPECT_EQ(last.bytesTotal, 268800u);
  EXPECT_LT(last.bytesDone, 268800u);
  EXPECT_GT(last.bytesPerSecond, 0);
  EXPECT_EQ(test::ReadText(downloads() / "MTK14.EPO"), older);
  EXPECT_FALSE(std::filesystem::exists(downloads() / "MTK14.EPO.part"));
  // The second file was never put in place, so a cancel ends the whole run and not just the
  // current file.
  EXPECT_FALSE(std::filesystem::exists(downloads() / "MTK7d.EPO"));
}

TEST_F(EpoDownloadTest, HostSettingCannotReachAnotherServerOrPath) {
  // A slash would add a path, an at sign a user name and a blank a second word, while the empty
  // host names no server. Each must make the download return false.
  for (const char* host : {"127.0.0.1/../etc", "user@127.0.0.1", "", "127.0.0.1 x"}) {
    FtpAccount account = Account(test::FreeLoopbackPort());
    account.host = host;
    std::string detail;
    EXPECT_FALSE(DownloadEpoFiles(account, downloads(), notices_, &detail)) << host;
  }
}

// "Start Upload" from the server, as the dialog runs it.
TEST_F(EpoDownloadTest, StartUploadFromServerChecksTheSevenDayFileFirst) {
  test::WriteEpoFile(serverRoot() / "MTK14.EPO", 268800);
  test::WriteEpoFile(serverRoot() / "MTK7d.EPO", 134400);
  test::FtpTestServer server(serverRoot(), kUser, kPassword);
  Settings settings;
  settings.ftpPort = server.port();
  // The source stays at its default, the server, so StartUpload downloads into this folder before
  // it checks a file.
  EpoUploadModel model(settings, notices_, downloads());

  EXPECT_EQ(model.StartUpload(), 747u);  // 134400 / 180 rounded up
  // The 14-day file would pass too, with 1494 units, so the path and the count of 747 together
  // show which one was taken.
  EXPECT_EQ(model.checkedFile(), downloads() / "MTK7d.EPO");
  EXPECT_EQ(notices_.statuses.back(), kDownloadOkStatus);
}

TEST_F(EpoDownloadTest, StartUploadFallsBackToTheFourteenDayFile) {
  test::WriteEpoFile(serverRoot() / "MTK14.EPO", 268800);
  // 1000 bytes are 16 records of 60 and 40 bytes over, so this file counts 0 units and the model
  // goes on to MTK14.EPO: 268800 / 180 = 1493.3, rounded up to 1494.
  test::WriteEpoFile(serverRoot() / "MTK7d.EPO", 1000);  // not whole records
  test::FtpTestServer server(serverRoot(), kUser, kPassword);
  Settings settings;
  settings.ftpPort = server.port();
  EpoUploadModel model(settings, notices_, downloads());

  EXPECT_EQ(model.StartUpload(), 1494u);
  EXPECT_EQ(model.checkedFile(), downloads() / "MTK14.EPO");
  EXPECT_EQ(notices_.statuses.back(), kDownloadOkStatus);

  // Now neither file passes although the download works, so the status is the file error, not the
  // download error. The path accepted in the first round must be cleared, or the model would still
  // offer a file that no longer passes.
  test::WriteEpoFile(serverRoot() / "MTK14.EPO", 0);
  EXPECT_EQ(model.StartUpload(), 0u);
  EXPECT_EQ(notices_.statuses.back(), kEpoFileErrorStatus);
  EXPECT_TRUE(model.checkedFile().empty());
}

TEST_F(EpoDownloadTest, StartUploadReportsAFailedDownload) {
  Settings settings;
  settings.ftpPort = test::FreeLoopbackPort();
  EpoUploadModel model(settings, notices_, downloads());
  EXPECT_EQ(model.StartUpload(), 0u);
  EXPECT_EQ(notices_.messages, std::vector<std::string>{kDownloadFailMessage});
  EXPECT_EQ(notices_.statuses.back(), kDownloadErrorStatus);
  // With the server down the run already stops at the first file, so the error names MTK14.EPO.
  EXPECT_NE(model.downloadError().find("MTK14.EPO"), std::string::npos) << model.downloadError();
}

}  // namespace
}  // namespace norvane::transfer
