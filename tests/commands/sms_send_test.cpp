// "?" commands from the dialog models to the SMS gateway's outbox: the
// send-command dialog, a setup dialog and "Connect Tracker(Skype)" through the
// real injector, each message read back from the file it wrote.
#include "operator_models/skype_sms_sender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "operator_models/send_command_dialog_model.h"
#include "operator_models/setup_precondition.h"
#include "operator_models/setup_report_dialogs.h"
#include "tests/support/temp_dir.h"

namespace norvane::commands {
namespace {

// Status lines are dropped, but message boxes are kept. An empty `boxes` at the end means the link
// reported no problem, and the first entry explains a missing message.
class QuietNotices : public SmsLinkNotices {
 public:
  void ShowSmsStatus(const std::string&) override {}
  void ShowSmsMessageBox(const std::string& text) override { boxes.push_back(text); }
  std::vector<std::string> boxes;
};

// The number and text of every message in the outbox, "NUMBER TEXT", in file-name order.
std::vector<std::string> OutboxMessages(const std::filesystem::path& outbox) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(outbox)) files.push_back(entry.path());
  // A directory is listed in no particular order, so the paths are sorted to give a repeatable
  // result.
  std::sort(files.begin(), files.end());
  std::vector<std::string> messages;
  for (const auto& file : files) {
    std::ifstream in(file);
    std::string line;
    std::string number;
    std::string hex;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // "Number = " has 9 characters and the opening quote makes 10. Taking 11 off the length
      // drops the closing quote too, so `Number = "+886"` yields +886.
      if (line.starts_with("Number = ")) number = line.substr(10, line.size() - 11);
      // A long message is spread over several Text lines; their hex digits are joined in file
      // order before decoding.
      if (line.starts_with("Text")) hex += line.substr(line.find(" = ") + 3);
    }
    std::string text;
    // Four hex digits make one character, for example 003F is 63, a "?". The cast to `char` is
    // enough because the commands are plain ASCII. An incomplete group at the end is ignored.
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) text += static_cast<char>(std::stoi(hex.substr(i, 4), nullptr, 16));
    messages.push_back(number + " " + text);
  }
  return messages;
}

TEST(SmsSendTest, DialogCommandsReachTheGatewayOutbox) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "outbox");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // link reads it.
  std::ofstream(dir / "smsdrc") << "[gammu]\ndevice = /dev/null\nconnection = at\n[smsd]\nservice = files\noutboxpath = "
                                << (dir / "outbox").string() << "/\n";
  QuietNotices notices;
  CSkype link(dir / "smsdrc", notices);
  ASSERT_TRUE(link.Create());
  SkypeSmsSender sender(link);
  const auto send = [&](const SmsCommandResult& result) {
    // This leaves only the lambda, not the test. A command that was not built shows up again below
    // as a missing message.
    ASSERT_TRUE(result.command) << result.message;
    sender.SendSms(result.command->destination, result.command->text);
  };

  CommandTarget target;
  target.imei = "358899001234567";
  target.name = "Walker";
  target.prefix = "+886";
  target.phone = "0912345678";
  const CentreSettings centre{"+886", "0223456789", 1};

  SendCommandDialogModel dialog({target}, centre, "Walker");
  dialog.SelectReturnMode(1);
  // Index 1 stands for 60 seconds, which with the 10 reports and format 1 from the centre settings
  // gives "60,10,1" in the first expected text.
  dialog.intervalIndex = 1;
  dialog.reportCount = 10;
  send(dialog.Send());

  FixingTimeDialogModel fixing;
  fixing.minutes = 5;
  send(PrepareSetupCommand(fixing, target, centre));
  send(ConnectTrackerCommand(centre, target));

  const auto messages = OutboxMessages(dir / "outbox");
  // The count is checked first so that a refused message is reported with the text of its box.
  ASSERT_EQ(messages.size(), 3u) << (notices.boxes.empty() ? "" : notices.boxes[0]);
  const std::vector<std::string> expected = {"+886912345678 ?1,358899001234567,60,10,1,+886223456789!",
                                             "+886912345678 ?7,358899001234567,2,5,+886223456789!",
                                             "+886912345678 ?8,358899001234567,+886223456789!"};
  // The injector numbers files within a second; compare as a set.
  EXPECT_EQ(std::multiset<std::string>(messages.begin(), messages.end()),
            std::multiset<std::string>(expected.begin(), expected.end()));
  EXPECT_TRUE(notices.boxes.empty());
}

}  // namespace
}  // namespace norvane::commands
