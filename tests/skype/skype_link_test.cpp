// The SMS link against the real gateway injector writing into a files-backend
// outbox in a temporary folder (no phone needed to queue a message).
#include "skype/skype_link.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "skype/child_process.h"
#include "skype/smsd_config.h"
#include "tests/skype/recording_notices.h"
#include "tests/support/temp_dir.h"

namespace norvane {
namespace {

using test::RecordingNotices;

// A file that cannot be opened reads as an empty string, so a missing file shows up in the
// caller's comparison.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The values of the lines starting with `key` in an SMS backup file, in order and joined.
std::string BackupValues(const std::string& backup, const std::string& key) {
  std::istringstream lines(backup);
  std::string line;
  std::string values;
  while (std::getline(lines, line)) {
    // std::getline leaves the carriage return of a CRLF line in place, and it would otherwise end
    // up between the joined values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find(" = ");
    // Skips the three characters of " = ", so "Text00 = 0041" adds "0041". Joining without a
    // separator lets a message spread over several Text lines be decoded as one run.
    if (line.starts_with(key) && equals != std::string::npos) values += line.substr(equals + 3);
  }
  return values;
}

// The message text: the TextNN lines hold hexadecimal UTF-16 code units; command texts are ASCII.
std::string MessageText(const std::string& backup) {
  const std::string hex = BackupValues(backup, "Text");
  std::string text;
  // Takes four digits at a time: "00410042" becomes "AB". An incomplete group at the end is
  // ignored, and the cast to char keeps the value only for ASCII.
  for (size_t i = 0; i + 4 <= hex.size(); i += 4) text += static_cast<char>(std::stoi(hex.substr(i, 4), nullptr, 16));
  return text;
}

// Gives each test its own gateway folders and configuration file. The members are initialised
// before the constructor body runs, so dir_ and config_ are ready when the folders and the file
// are made.
class SkypeLinkTest : public ::testing::Test {
 protected:
  SkypeLinkTest() {
    for (const char* folder : {"outbox", "sent", "error"}) std::filesystem::create_directory(dir_ / folder);
    WriteConfig(true);
  }

  // Replaces the whole file, so a test can call it again to change the setup. Leaving out the
  // error folder or the [gammu] section creates the two faulty or reduced configurations that
  // tests below depend on.
  void WriteConfig(bool withErrorFolder, const std::string& gammuSection = "[gammu]\ndevice = /dev/null\nconnection = at\n") {
    std::ofstream(config_) << gammuSection << "\n[smsd]\nservice = files\noutboxpath = " << (dir_ / "outbox").string()
                           << "/\nsentsmspath = " << (dir_ / "sent").string() << "/\n"
                           << (withErrorFolder ? "errorsmspath = " + (dir_ / "error").string() + "/\n" : "");
  }

  // Directory order is unspecified, so the tests that take the first entry keep only one message
  // in the outbox at a time.
  std::vector<std::filesystem::path> Outbox() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "outbox")) files.push_back(entry.path());
    return files;
  }

  test::TempDir dir_;
  std::filesystem::path config_ = dir_ / "smsdrc";
  RecordingNotices notices_;
};

TEST_F(SkypeLinkTest, QueuesTheTextAsTypedForTheNumber) {
  CSkype link(config_, notices_);
  ASSERT_TRUE(link.Create());
  // Shell syntax in the text must reach the tracker as typed, never run.
  const std::string text = "?7,358899001234567,4,$(touch x);'\"` |&,+886223456789!";
  ASSERT_TRUE(link.SendSmsBySkype("+886912345678", text)) << (notices_.boxes.empty() ? "" : notices_.boxes[0]);

  const auto files = Outbox();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files[0].filename().string().starts_with("OUTC"));
  EXPECT_TRUE(files[0].filename().string().ends_with("_+886912345678_sms0.smsbackup")) << files[0];
  const std::string backup = ReadFile(files[0]);
  // The trailing space in the key makes it match "Number = " and not a longer key that begins with
  // the same word. The quotes belong to the value in the file.
  EXPECT_EQ(BackupValues(backup, "Number "), "\"+886912345678\"");
  EXPECT_EQ(MessageText(backup), text);
  // Had a shell expanded the text, touch would have left a file named x in the working directory.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));
  EXPECT_EQ(notices_.statuses, (std::vector<std::string>{"Sending..."}));
  EXPECT_TRUE(notices_.boxes.empty());
  EXPECT_EQ(link.PendingCount(), 1u);
}

TEST_F(SkypeLinkTest, KeepsATextLongerThanOneSmsWhole) {
  CSkype link(config_, notices_);
  ASSERT_TRUE(link.Create());
  const std::string text = "?7,358899001234567,7,5000," + std::string(120, 'a') + ",user,secret,8.8.8.8,8.8.4.4," +
                           "tracking.example.org,+886223456789!";
  // Guards the premise of the test: the text is 26 + 120 + 29 + 35 = 210 characters, beyond the
  // 160 that fit one SMS in the GSM 7-bit alphabet.
  ASSERT_GT(text.size(), 160u);
  ASSERT_TRUE(link.SendSmsBySkype("+886912345678", text));
  const auto files = Outbox();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(MessageText(ReadFile(files[0])), text);
}

TEST_F(SkypeLinkTest, KeepsTheTextOffTheInjectorsCommandLine) {
  // A stand-in that records its argument vector, then runs the real injector.
  const std::string injector = FindExecutable(kDefaultInjectProgram);
  ASSERT_FALSE(injector.empty());
  const auto standIn = dir_ / "inject";
  // The script writes each argument on its own line and leaves standard input unread. Because exec
  // then replaces the shell, the injector gets that input whole and its exit status reaches the
  // link unchanged.
  std::ofstream(standIn) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / "argv").string() << "'\nexec '" << injector
                         << "' \"$@\"\n";
  std::filesystem::permissions(standIn, std::filesystem::perms::owner_all);

  CSkype link(config_, notices_, standIn.string());
  ASSERT_TRUE(link.Create());
  const std::string text = "?7,358899001234567,7,5000,internet,user,Secret-Pass1,8.8.8.8,8.8.4.4,tracking.example.org,+886223456789!";
  ASSERT_TRUE(link.SendSmsBySkype("+886912345678", text)) << (notices_.boxes.empty() ? "" : notices_.boxes[0]);

  const auto files = Outbox();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(MessageText(ReadFile(files[0])), text);
  const std::string argv = ReadFile(dir_ / "argv");
  // Finding the number proves that the arguments were recorded; without it, the two absence checks
  // below would also pass on an empty file.
  EXPECT_NE(argv.find("+886912345678"), std::string::npos) << argv;
  EXPECT_EQ(argv.find("Secret-Pass1"), std::string::npos) << argv;
  EXPECT_EQ(argv.find("?7,"), std::string::npos) << argv;
}

TEST_F(SkypeLinkTest, ReportsSentAndFailedFromTheGatewayFolders) {
  CSkype link(config_, notices_);
  ASSERT_TRUE(link.Create());
  ASSERT_TRUE(link.SendSmsBySkype("+886912345678", "?8,358899001234567,+886223456789!"));
  const auto first = Outbox().at(0);
  // A poll while the file still lies in the outbox must neither finish the message nor drop it
  // from the pending count.
  link.PollStatus();  // still queued
  EXPECT_EQ(link.PendingCount(), 1u);

  // What the gateway does with a message it has sent: move it to the sent folder.
  std::filesystem::rename(first, dir_ / "sent" / first.filename());
  link.PollStatus();
  EXPECT_EQ(notices_.statuses.back(), "Sent");
  EXPECT_EQ(link.PendingCount(), 0u);

  ASSERT_TRUE(link.SendSmsBySkype("+886900000001", "?2,358899001234567,+886223456789!"));
  // The first message has left the outbox by now, so entry 0 is the second one. Moving it under
  // its own file name is what lets the outcome be matched to the message.
  const auto second = Outbox().at(0);
  std::filesystem::rename(second, dir_ / "error" / second.filename());
  link.PollStatus();
  EXPECT_EQ(notices_.statuses.back(), "Failed");
  // A single box in total shows that only the failure interrupts the user; the message sent
  // earlier changed just the status.
  ASSERT_EQ(notices_.boxes.size(), 1u);
  EXPECT_NE(notices_.boxes[0].find("+886900000001"), std::string::npos);
  EXPECT_EQ(link.PendingCount(), 0u);
}

TEST_F(SkypeLinkTest, WithoutAnErrorFolderTheOutcomeIsNotClaimed) {
  // Rewritten before the link is created. With no separate error folder, a file in the sent folder
  // says only that the gateway has finished with it, hence "Done" in place of "Sent" or "Failed".
  WriteConfig(false);  // failures then land in the sent folder too
  CSkype link(config_, notices_);
  ASSERT_TRUE(link.Create());
  ASSERT_TRUE(link.SendSmsBySkype("+886912345678", "?8,1,2!"));
  const auto file = Outbox().at(0);
  std::filesystem::rename(file, dir_ / "sent" / file.filename());
  link.PollStatus();
  EXPECT_EQ(notices_.statuses.back(), "Done");
}

TEST_F(SkypeLinkTest, RefusesWhatTheGatewayCannotSend) {
  // Has its own recorder so that the exact count can be checked: one box from Create() and another
  // from the send, which reports the problem again.
  RecordingNotices missing;
  CSkype notInstalled(config_, missing, (dir_ / "no-such-injector").string());
  EXPECT_FALSE(notInstalled.Create());
  EXPECT_FALSE(notInstalled.SendSmsBySkype("+886912345678", "?8,1,2!"));
  EXPECT_EQ(missing.boxes, (std::vector<std::string>{kSkypeNotInstalledMessage, kSkypeNotInstalledMessage}));

  CSkype link(config_, notices_);
  ASSERT_TRUE(link.Create());
  // The samples cover a text that looks like a command-line option, nothing at all, a plus without
  // digits, an embedded space and a comma.
  for (const char* number : {"-c/etc/passwd", "", "+", "+886 912", "0912,345"}) {
    EXPECT_FALSE(link.SendSmsBySkype(number, "?8,1,2!")) << number;
    EXPECT_EQ(notices_.boxes.back(), kSmsIncorrectNumberMessage);
  }

  CSkype unconfigured(dir_ / "no-such-smsdrc", notices_);
  // Create() succeeds without a configuration file; the lack of one is reported only when a
  // message is to be sent.
  ASSERT_TRUE(unconfigured.Create());
  EXPECT_FALSE(unconfigured.SendSmsBySkype("+886912345678", "?8,1,2!"));
  EXPECT_EQ(notices_.boxes.back(), kSkypeNotLogonMessage);

  // The file changes after Create() has succeeded, and the next send must already act on the new
  // contents.
  std::ofstream(config_) << "[gammu]\ndevice = /dev/null\n";  // no [smsd] outbox
  EXPECT_FALSE(link.SendSmsBySkype("+886912345678", "?8,1,2!"));
  EXPECT_EQ(notices_.boxes.back(), kSkypeNotLogonMessage);
  // Checked at the end for all the refusals together: none may leave a file in the outbox or
  // announce "Sending...".
  EXPECT_TRUE(Outbox().empty());
  EXPECT_TRUE(notices_.statuses.empty());
}

TEST_F(SkypeLinkTest, ShowsTheGatewaysOwnReasonWhenItRefuses) {
  WriteConfig(true, "");  // the injector needs a [gammu] section
  CSkype link(config_, notices_);
  ASSERT_TRUE(link.Create());
  EXPECT_FALSE(link.SendSmsBySkype("+886912345678", "?8,1,2!"));
  ASSERT_EQ(notices_.boxes.size(), 1u);
  EXPECT_TRUE(notices_.boxes[0].starts_with("SMS to +886912345678 was not sent (")) << notices_.boxes[0];
  // The box names the configuration file, which tells the user where to look when the injector
  // rejects it.
  EXPECT_NE(notices_.boxes[0].find(config_.string()), std::string::npos);
  EXPECT_TRUE(notices_.statuses.empty());
  EXPECT_EQ(link.PendingCount(), 0u);
}

TEST(SmsdConfigTest, ReadsTheFilesBackendFolders) {
  // Only the [smsd] section counts, so the path under [gammu] is ignored. Section and key names
  // match in any case, and blanks around the value are trimmed. With just an outbox given, the
  // sent folder falls back to it, and the error folder in turn to the sent folder.
  auto folders = ParseSmsdFolders("[gammu]\noutboxpath = /wrong/\n[SMSD]\n  OutboxPath = /var/spool/out/ \n# x\n");
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->outbox, "/var/spool/out/");
  EXPECT_EQ(folders->sent, "/var/spool/out/");
  EXPECT_EQ(folders->error, "/var/spool/out/");
  folders = ParseSmsdFolders("[smsd]\noutboxpath=/o/\nsentsmspath=/s/\n");
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->error, "/s/");
  // A service other than files is refused even with an outbox path given, while the first sample
  // shows that a missing service line is accepted. The line below shows that the outbox itself has
  // no default.
  EXPECT_FALSE(ParseSmsdFolders("[smsd]\nservice = sql\noutboxpath = /o/\n"));
  EXPECT_FALSE(ParseSmsdFolders("[smsd]\nservice = files\n"));
}

}  // namespace
}  // namespace norvane
