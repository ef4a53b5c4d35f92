// The tracker commands of the desktop end to end: the context menu by model
// and link state, the checks before a setup dialog opens, and commands that
// leave through the real SMS gateway injector (files backend) into its outbox,
// with the tracker registry on a real SQLite data store.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "app/commands/command_form_dialog.h"
#include "app/commands/sms_link_control.h"
#include "app/commands/tracker_commands.h"
#include "app/commands/tracker_context_menu.h"
#include "store/connection_pool.h"
#include "tests/app/recording_notices.h"
#include "tests/store/test_data_source.h"
#include "tests/support/temp_dir.h"

namespace norvane::app {
namespace {

// The tests drive tracker commands by menu entry text and IMEI, as the tree menu does, and judge
// them by what arrives. `TrackerCommands` reads the tracker from the registry, shows its dialog
// through a replaceable runner, and hands the text to `SmsLinkControl`, whose injector writes a
// file into a temporary outbox. `Outbox` turns those files back into text. Disconnects are only
// recorded, and a GPRS send fails the test.
const char* const kCarImei = "358899001234567";

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The message text of a gateway backup file: its TextNN lines hold hexadecimal UTF-16 units.
std::string MessageText(const std::string& backup) {
  // The hexadecimal digits of the Text lines are joined in file order before decoding, so a
  // message spread over several lines comes out as one text.
  std::istringstream lines(backup);
  std::string line;
  std::string hex;
  while (std::getline(lines, line)) {
    // `getline` splits at the line feed only. A carriage return left at the end would get into the
    // digits and shift the later groups of four.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find(" = ");
    if (line.starts_with("Text") && equals != std::string::npos) hex += line.substr(equals + 3);
  }
  std::string text;
  // Four digits make one unit: 003F is 63, the "?" that starts a command. The cast to char is
  // enough for the plain ASCII commands used here, and an incomplete group at the end is ignored.
  for (size_t i = 0; i + 4 <= hex.size(); i += 4) text += static_cast<char>(std::stoi(hex.substr(i, 4), nullptr, 16));
  return text;
}

// A submenu appears in its parent as one action with the group's title, so its entries are not
// listed here and need a call of their own.
QStringList ActionTexts(const QMenu& menu) {
  QStringList texts;
  for (QAction* action : menu.actions()) texts << action->text();
  return texts;
}

TEST(TrackerContextMenuTest, EntriesFollowModelAndLinkState) {
  // The order matters: the test later triggers the entry at index 3 and expects "Default Report
  // Mode Setting".
  const QStringList setup = {"SMS Geofence Setup",    "SMS Return Number Setting", "Maximum GPS fixing time",
                             "Default Report Mode Setting", "SOS Number Setting", "Parking mode Setting",
                             "Sleeping mode Setting", "GPRS Setting",              "GPRS Geofence Setup"};
  // Each model appears once idle and once linked. The link state changes only the first entry,
  // while the model decides which send entries exist and whether the setup group follows.
  const struct {
    int type;
    LinkState linkState;
    QStringList top;
  } cases[] = {
      {kTrackerKv220Gprs, LinkState::kIdle, {"Connect Tracker(Skype)", "Send GPRS Command", "Edit Tracker", "Delete Tracker"}},
      {kTrackerKv220Gprs, LinkState::kReporting, {"Disconnect tracker", "Send GPRS Command", "Edit Tracker", "Delete Tracker"}},
      {kTrackerKv220Sms, LinkState::kIdle, {"Connect Tracker(Skype)", "Send Command(Skype)", "Edit Tracker", "Delete Tracker"}},
      {kTrackerKv220Sms, LinkState::kAwaitingCommand, {"Disconnect tracker", "Send Command(Skype)", "Edit Tracker", "Delete Tracker"}},
      {kTrackerKv310, LinkState::kIdle,
       {"Connect Tracker(Skype)", "Send GPRS Command", "Send Command(Skype)", "Edit Tracker", "Delete Tracker",
        "Setup Tracker(Skype)"}},
      {kTrackerKv310, LinkState::kPeriodic,
       {"Disconnect tracker", "Send GPRS Command", "Send Command(Skype)", "Edit Tracker", "Delete Tracker",
        "Setup Tracker(Skype)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " link " << static_cast<int>(c.linkState));
    TrackerRecord tracker;
    tracker.trackerType = c.type;
    tracker.link.state = c.linkState;
    // Declared before the menu, because the menu's callback writes to it by reference and must not
    // outlive it.
    std::string chosen;
    auto menu = BuildTrackerMenu(tracker, [&chosen](const std::string& entry) { chosen = entry; });
    EXPECT_EQ(ActionTexts(*menu), c.top);
    // `menu()` is null for a plain action. Only the KV-310 menu ends in a group; the other menus
    // end in "Delete Tracker".
    QMenu* group = menu->actions().last()->menu();
    ASSERT_EQ(group != nullptr, c.type == kTrackerKv310);
    if (group != nullptr) {
      EXPECT_EQ(ActionTexts(*group), setup);
      group->actions()[3]->trigger();
      EXPECT_EQ(chosen, "Default Report Mode Setting");
    }
    menu->actions()[0]->trigger();
    EXPECT_EQ(chosen, IsLinked(c.linkState) ? "Disconnect tracker" : "Connect Tracker(Skype)");
  }
}

// A SQLite registry with one KV-310, a gateway with a files backend and the commands over both.
class TrackerCommandsTest : public ::testing::Test {
 protected:
  // The members are already built when this runs: `sms_` was given the path of a configuration
  // that does not exist yet. The folders and the file must therefore be in place before `Create()`
  // is called at the end.
  void SetUp() override {
    for (const char* folder : {"outbox", "sent", "error"}) std::filesystem::create_directory(dir_ / folder);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before `Create()` needs it.
    std::ofstream(dir_ / "smsdrc") << "[gammu]\ndevice = /dev/null\nconnection = at\n\n[smsd]\nservice = files\n"
                                   << "outboxpath = " << (dir_ / "outbox").string() << "/\nsentsmspath = "
                                   << (dir_ / "sent").string() << "/\nerrorsmspath = " << (dir_ / "error").string()
                                   << "/\n";
    // `commands_` was built while these fields were still empty, and tests change them again
    // later. It must see the fixture's own object and not a copy taken at construction.
    settings_.telPrefix = "+886";
    settings_.telNumber = "0223456789";
    TrackerRecord car;
    car.name = "Car1";
    car.prefix = "+886";
    // With the prefix +886 this number becomes the destination +886912345678, without its leading
    // zero.
    car.phone = "0912345678";
    car.imei = kCarImei;
    ASSERT_TRUE(registry_.Add(car).ok);
    registry_.Load();
    ASSERT_TRUE(sms_.Create()) << notices_.messages.join("; ").toStdString();
  }

  // Every message the gateway holds in its outbox: destination file name part and text.
  std::vector<std::pair<std::string, std::string>> Outbox() const {
    // A directory is listed in no particular order, so tests expecting one message use index 0 and
    // a test with more must search the list.
    std::vector<std::pair<std::string, std::string>> messages;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "outbox")) {
      messages.emplace_back(entry.path().filename().string(), MessageText(ReadFile(entry.path())));
    }
    return messages;
  }

  // Fills the dialog the command opens, then presses OK as the operator would.
  void AnswerWith(std::function<void(CommandFormDialog&)> fill) {
    // The runner stands in for the modal loop, which would block the test. Its result tells the
    // command whether to go on: true only after an accepted OK, false for a refused one or for a
    // dialog that is no command form.
    commands_.SetDialogRunner([fill](QDialog& dialog) {
      auto* form = qobject_cast<CommandFormDialog*>(&dialog);
      if (form == nullptr) return false;
      fill(*form);
      form->Ok();
      return form->result() == QDialog::Accepted;
    });
  }

  template <typename Editor>
  static Editor* Field(QDialog& dialog, const QString& label) {
    for (QLabel* text : dialog.findChildren<QLabel*>()) {
      if (text->text() == label) return qobject_cast<Editor*>(text->buddy());
    }
    return nullptr;
  }

  // Members are built in this order and destroyed in reverse, so each one stands after those it
  // uses: the pool after the database, the registry after the pool, and `commands_` last because
  // it refers to nearly all of them.
  test::TempDir dir_;
  test::TestDataSource database_{test::Backend::kSqlite};
  ConnectionPool pool_{database_.source()};
  TrackerRegistry registry_{pool_};
  Settings settings_;
  test::RecordingNotices notices_;
  QStringList statusField_;
  SmsLinkControl sms_{(dir_ / "smsdrc").string(), notices_, [this](const QString& text) { statusField_ << text; }};
  // An SMS command that strays to the GPRS path fails the test instead of vanishing.
  struct NoGprs : commands::GprsCommandSender {
    void SendGprsCommand(const std::string&, const std::string&, int, int) override { ADD_FAILURE() << "no GPRS expected"; }
  } noGprs_;
  std::vector<std::pair<std::string, commands::DisconnectPlan>> disconnects_;
  TrackerCommands commands_{{settings_, registry_, notices_, sms_, noGprs_,
                             [this](const std::string& imei, const commands::DisconnectPlan& plan) {
                               disconnects_.emplace_back(imei, plan);
                             },
                             {}, {}, std::string(), nullptr}};
};

TEST_F(TrackerCommandsTest, ReturnNumberGoesOutAsSmsAndIsSavedWithTheTracker) {
  AnswerWith([](CommandFormDialog& dialog) {
    Field<QComboBox>(dialog, "Enable or disalbe SMS default return phone number : ")->setCurrentIndex(1);
    Field<QLineEdit>(dialog, "Default return phone number  :")->setText("+886987654321");
  });
  commands_.Run("SMS Return Number Setting", kCarImei);

  const auto outbox = Outbox();
  ASSERT_EQ(outbox.size(), 1u) << notices_.messages.join("; ").toStdString();
  // The backend puts the destination into the file name, so this checks the receiver while the
  // next line checks the text.
  EXPECT_TRUE(outbox[0].first.ends_with("_+886912345678_sms0.smsbackup")) << outbox[0].first;
  // The second 1 is the chosen index, Enable, followed by the number entered. The centre number
  // still closes this command, since the new number applies only from the next one.
  EXPECT_EQ(outbox[0].second, std::string("?7,") + kCarImei + ",1,1,+886987654321,+886223456789!");
  EXPECT_EQ(statusField_, QStringList{"Sending..."});
  EXPECT_TRUE(sms_.polling());

  // Stored, and the next command answers to the new number.
  registry_.Load();
  const auto saved = registry_.FindByImei(kCarImei);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->enableDefault, 1);
  EXPECT_EQ(saved->defaultNumber, "+886987654321");
  commands_.Run("Connect Tracker(Skype)", kCarImei);
  bool connectSent = false;
  // The setup message may still be in the outbox, so every file is compared and one match is
  // enough. The expected text ends in the saved number where the centre number would otherwise
  // stand.
  for (const auto& [file, text] : Outbox()) connectSent |= text == std::string("?8,") + kCarImei + ",+886987654321!";
  EXPECT_TRUE(connectSent);
}

TEST_F(TrackerCommandsTest, SetupChecksRunBeforeTheDialogOpens) {
  bool opened = false;
  // Returning false acts like a cancelled dialog, so a check that failed to stop the command would
  // show up in `opened` without sending anything.
  commands_.SetDialogRunner([&opened](QDialog&) {
    opened = true;
    return false;
  });
  settings_.telNumber.clear();
  commands_.Run("SOS Number Setting", kCarImei);
  commands_.Run("Connect Tracker(Skype)", kCarImei);
  EXPECT_EQ(notices_.messages, (QStringList{"Basic setup error, please check phone number",
                                            "Basic setup error, please check phone number"}));

  // The centre number is restored first, so the tracker's missing phone is the only thing left to
  // complain about.
  settings_.telNumber = "0223456789";
  ASSERT_TRUE(registry_.UpdateByImei(kCarImei, [](TrackerRecord& t) { t.phone.clear(); }));
  notices_.messages.clear();
  commands_.Run("Maximum GPS fixing time", kCarImei);
  EXPECT_EQ(notices_.messages, QStringList{"Tracker information is incomplated ! please check tracker setup"});
  EXPECT_FALSE(opened);
  EXPECT_TRUE(Outbox().empty());
}

TEST_F(TrackerCommandsTest, DisconnectFollowsTheLinkStateAndGprsNeedsAConnectedTracker) {
  commands_.Run("Send GPRS Command", kCarImei);
  // The tracker was added without a link, so the command stops at this message and never reaches
  // `noGprs_`.
  EXPECT_EQ(notices_.messages, QStringList{"No connected tracker"});

  ASSERT_TRUE(registry_.UpdateByImei(kCarImei, [](TrackerRecord& t) { t.link.state = LinkState::kAwaitingCommand; }));
  commands_.Run("Disconnect tracker", kCarImei);
  ASSERT_EQ(disconnects_.size(), 1u);
  EXPECT_EQ(disconnects_[0].first, kCarImei);
  // The plan must match the one for the tracker's current state. The literal text below also pins
  // the wording, which a comparison with the same planning function could not do.
  EXPECT_EQ(disconnects_[0].second, commands::PlanDisconnect(kCarImei, LinkState::kAwaitingCommand));
  EXPECT_EQ(disconnects_[0].second.text, std::string("$2,") + kCarImei + "!");
}

TEST_F(TrackerCommandsTest, SendCommandBySkypeFromTheMenuSendsToTheChosenTracker) {
  commands_.SetDialogRunner([](QDialog& dialog) {
    auto& form = static_cast<CommandFormDialog&>(dialog);
    EXPECT_EQ(form.windowTitle(), "Send Command via Skype");
    auto* tracker = Field<QComboBox>(form, "Tracker name :");
    EXPECT_EQ(tracker->currentIndex(), -1);  // from the main menu no tracker is chosen yet
    // OK without a tracker is refused and leaves the dialog open to correction, so the same form
    // can be completed and confirmed below.
    form.Ok();
    EXPECT_NE(form.result(), QDialog::Accepted);
    tracker->setCurrentIndex(0);  // its first return mode comes with it
    form.Ok();
    return form.result() == QDialog::Accepted;
  });
  commands_.SendCommandBySkype();
  const auto outbox = Outbox();
  ASSERT_EQ(outbox.size(), 1u) << notices_.messages.join("; ").toStdString();
  // No return number was saved for the tracker in this test, so the answer goes to the centre
  // number.
  EXPECT_EQ(outbox[0].second, std::string("?0,") + kCarImei + ",0,+886223456789!");
}

TEST_F(TrackerCommandsTest, AGatewayThatCannotSendIsReportedAndNothingQueued) {
  test::RecordingNotices notices;
  // The configuration is the valid one from `SetUp`; only the injector path leads nowhere. The
  // failure can therefore come from nothing but the missing program.
  SmsLinkControl missing((dir_ / "smsdrc").string(), notices, {}, (dir_ / "no-such-injector").string());
  EXPECT_FALSE(missing.Create());
  missing.SendSms("+886912345678", "?8,358899001234567,+886223456789!");
  // One message comes from `Create()` and one from `SendSms()`: a send after a failed start
  // reports again rather than being dropped silently.
  EXPECT_EQ(notices.messages, (QStringList{"Skype is not installed, please install Skype first.",
                                           "Skype is not installed, please install Skype first."}));
  EXPECT_FALSE(missing.polling());
  EXPECT_TRUE(Outbox().empty());
}

}  // namespace
}  // namespace norvane::app
