// The USB setup end to end: the real serial port on a pseudo-terminal, the
// GSM-module simulator as the tracker, and the tracker registry on a SQLite
// file. Pauses are scaled down; reply time-outs stay real unless a test
// waits for one on purpose.
#include "device/usb_setup.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/config_text.h"
#include "device/kv310_config_backup.h"
#include "device/registry_tracker_directory.h"
#include "device/stored_messages.h"
#include "store/tracker_registry.h"
#include "store/users_table.h"
#include "tests/store/test_data_source.h"
#include "tests/support/gsm_module_simulator.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace norvane::device {
namespace {

using test::GsmModuleOptions;
using test::GsmModuleSimulator;
using test::ModuleModel;

constexpr unsigned kPort = 4;
constexpr double kPauseScale = 0.01;
constexpr const char* kImei = "353451040123456";

// Stored message +1 of a KV-220: 15 fields, each ended by a comma. The tests below rely on the
// first field being returnType, the fourth maxFixTime, the tenth the name, the eleventh the time
// zone, and the last two the SIM PIN and the firmware version.
const std::string kKv220First = "1,1,0,4,1,1,0911111111,0922222222,0933333333,Truck 7,+8.00,30,,4321,0105,";
const std::string kKv220Phones = "01,02,03,04,05,06,07,08,09,10,";
const std::string kGprs = "3000,internet,web,secret,8.8.8.8,8.8.4.4,";
// Message +1 of a KV-310 has 15 fields too, but in another order: the parking interval is the
// fourth, the name the ninth, the time zone the tenth, the report mode the eleventh and the
// sensitivity the last.
const std::string kKv310First = "1,5,60,120,3,12,300,2,Dog,+8.00,9,60,1,0,20,";
// The position gives the number its role: the first is an SOS number, the fourth becomes the
// registry's default number, the sixth is the parking number and the seventh the sleeping number.
const std::string kKv310Second = "0911,0922,0933,0944,0955,0966,0977,";

// Plays the operator. A test sets the PIN and the edit hooks beforehand, the setup calls in during
// Run, and the recorded messages, counts and configurations are checked afterwards. The records
// pile up over several runs unless a test clears them.
class TestUi : public DeviceSetupUi {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void StepProgress() override {
    ++steps;
    // The count goes up before the hook runs, so the hook sees 1 at the first step.
    if (onStep) onStep(steps);
  }
  void SetBusy(bool on) override { busy = on; }
  std::optional<std::string> AskSimPin() override {
    ++pinAsks;
    // An empty optional stands for an operator who cancels the PIN question.
    return pin;
  }
  bool EditKv220(Kv220Configuration& config) override {
    // Copied before the hook changes anything, so read220 holds what the setup read and not what
    // the operator typed.
    read220 = config;
    ++edits;
    // Without a hook the sheet counts as cancelled. Run then reports kNotWritten, which tests use
    // to read a tracker without changing it.
    return edit220 && edit220(config);
  }
  bool EditKv310(Kv310Configuration& config) override {
    read310 = config;
    ++edits;
    return edit310 && edit310(config);
  }
  void CloseSetup() override { closed = true; }

  bool Saw(const std::string& text) const {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
  }

  std::vector<std::string> messages;
  std::optional<std::string> pin;
  int pinAsks = 0;
  int steps = 0;
  int edits = 0;
  bool busy = false;
  bool closed = false;
  std::function<void(int)> onStep;
  std::function<bool(Kv220Configuration&)> edit220;
  std::function<bool(Kv310Configuration&)> edit310;
  Kv220Configuration read220;
  Kv310Configuration read310;
};

class UsbSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::UseTestOdbcIni();
    // Each object is built on the ones before it: the pool on the database's source, the registry
    // on the pool, the directory on both. The registry is loaded before the directory is made from
    // it.
    database_ = std::make_unique<test::TestDataSource>(test::Backend::kSqlite);
    pool_ = std::make_unique<ConnectionPool>(database_->source());
    registry_ = std::make_unique<TrackerRegistry>(*pool_);
    registry_->Load();
    directory_ = std::make_unique<RegistryTrackerDirectory>(*registry_, *pool_);
    // The link is named COM4, the name that the pattern in Opener() yields for kPort. Another port
    // number finds no such file.
    pty_.LinkAs(dir_ / ("COM" + std::to_string(kPort)));
  }

  // A test that starts a second module calls module_.reset() first. The assignment here builds the
  // new simulator before it destroys the old one, so otherwise two of them would share the
  // pseudo-terminal for a moment.
  void StartModule(GsmModuleOptions options) { module_ = std::make_unique<GsmModuleSimulator>(pty_, std::move(options)); }

  serial::LineOpener Opener() const { return serial::TermiosLineOpener((dir_.path() / "COM{port}").string()); }

  // The time-out scale is separate from the pause scale, so a test that waits for a missing reply
  // can shorten that wait alone. Each call returns a new setup that remembers nothing of earlier
  // runs.
  std::unique_ptr<UsbSetup> MakeSetup(double timeoutScale = 1.0) {
    auto setup = std::make_unique<UsbSetup>(Opener(), ui_, *directory_, DevicePacing(kPauseScale, timeoutScale));
    // A fixed offset keeps the expected time zone field independent of the machine's own zone.
    setup->SetLocalOffsetSource([] { return 345; });  // +5:45 rounds to +6.00
    return setup;
  }

  // The four entries are the stored messages +1 to +4 in order, so index 0 is message +1. Each
  // call returns a new copy that a test may alter.
  static GsmModuleOptions Kv220Module() {
    GsmModuleOptions options;
    options.messages = {kKv220First, kKv220Phones, kGprs, std::string("10.0.0.1,")};
    return options;
  }
  static GsmModuleOptions Kv310Module() {
    GsmModuleOptions options;
    options.model = ModuleModel::kKv310;
    options.messages = {kKv310First, kKv310Second, kGprs, std::string("track.example.com,")};
    return options;
  }

  // Asks the database through the pool instead of the registry, so it shows what was really stored
  // and not just what the registry holds in memory.
  size_t StoredRows(const std::string& imei) {
    PooledConnection connection = pool_->Acquire();
    return SelectUsersByImei(*connection, imei).size();
  }

  // Members are destroyed in reverse order, so the simulator goes before the pseudo-terminal it
  // runs on, and the directory before the registry and the pool it refers to. Keep this order when
  // adding members.
  test::TempDir dir_;
  test::PtyPair pty_;
  std::unique_ptr<test::TestDataSource> database_;
  std::unique_ptr<ConnectionPool> pool_;
  std::unique_ptr<TrackerRegistry> registry_;
  std::unique_ptr<RegistryTrackerDirectory> directory_;
  std::unique_ptr<GsmModuleSimulator> module_;
  TestUi ui_;
};

TEST_F(UsbSetupTest, Kv220ReadsWritesAndReadsBackTheSameConfiguration) {
  StartModule(Kv220Module());
  // The edits touch three of the four stored messages and leave the GPRS settings in +3 alone, so
  // the checks after writing cover both changed and untouched fields.
  ui_.edit220 = [](Kv220Configuration& c) {
    c.identity.trackerName = "Van 12";
    c.identity.phoneNumber = "0912345678";
    c.returnType = 0;
    c.timeZoneOn = 1;
    c.gprs.server = "gps.example.com";
    c.phoneNumbers[9] = "0999";
    return true;
  };
  auto setup = MakeSetup();
  ASSERT_EQ(setup->Run(TrackerModel::kKv220, kPort), SetupResult::kSetupOk);

  const Kv220Configuration& read = ui_.read220;
  EXPECT_EQ(read.identity.imei, kImei);
  EXPECT_EQ(read.identity.trackerName, "Truck 7");
  EXPECT_EQ(read.identity.simPin, "4321");
  EXPECT_EQ(read.identity.firmwareVersion, "0105");
  EXPECT_EQ(read.identity.prefix, "+886");  // a new tracker
  EXPECT_EQ(read.maxFixTime, 4);
  EXPECT_EQ(read.phoneNumbers[2], "03");
  EXPECT_EQ(read.gprs.dns1, "8.8.8.8");
  EXPECT_EQ(read.gprs.server, "10.0.0.1");

  const auto held = module_->messages();
  // Only three fields differ from kKv220First: returnType is now 0, the name is new, and +8.00
  // became +6.00 from the local offset because timeZoneOn is 1.
  EXPECT_EQ(held[0], "0,1,0,4,1,1,0911111111,0922222222,0933333333,Van 12,+6.00,30,,4321,0105,");
  EXPECT_EQ(held[1], "01,02,03,04,05,06,07,08,09,0999,");
  // The server has a message of its own, +4, so changing it leaves this one as it was.
  EXPECT_EQ(held[2], kGprs);
  EXPECT_EQ(held[3], "gps.example.com,");
  EXPECT_EQ(module_->restarts(), 1);
  EXPECT_TRUE(ui_.Saw(kGprsReturnNotice));
  EXPECT_EQ(ui_.messages.back(), kSetupOkMessage);
  EXPECT_TRUE(ui_.closed);

  const auto tracker = registry_->FindByImei(kImei);
  ASSERT_TRUE(tracker);
  EXPECT_EQ(tracker->name, "Van 12");
  EXPECT_EQ(tracker->trackerType, kTrackerKv220Gprs);
  EXPECT_EQ(tracker->prefix, "+886");
  // Exactly one row: saving the tracker must not leave a duplicate behind.
  EXPECT_EQ(StoredRows(kImei), 1u);

  // Reading again gives what was written, and the registry's name and phone.
  ui_.edit220 = nullptr;
  auto again = MakeSetup();
  // The sheet is cancelled this time, but it is opened only after reading, so read220 is filled
  // again although nothing is written.
  EXPECT_EQ(again->Run(TrackerModel::kKv220, kPort), SetupResult::kNotWritten);
  EXPECT_EQ(ui_.read220.identity.trackerName, "Van 12");
  // The phone number is in none of the four messages, so it can only come back from the registry.
  EXPECT_EQ(ui_.read220.identity.phoneNumber, "0912345678");
  EXPECT_EQ(ui_.read220.returnType, 0);
  EXPECT_EQ(ui_.read220.timeZoneOn, 1);
  EXPECT_EQ(ui_.read220.phoneNumbers[9], "0999");
  EXPECT_EQ(ui_.read220.gprs.server, "gps.example.com");
}

TEST_F(UsbSetupTest, Kv310ReadsWritesAndReadsBackTheSameConfiguration) {
  StartModule(Kv310Module());
  // The name is not edited, so the "Dog" read from the tracker has to survive writing.
  ui_.edit310 = [](Kv310Configuration& c) {
    c.identity.phoneNumber = "0987654321";
    c.reportMode = 8;
    c.sensitivity = "200";
    c.timeZoneOn = 0;
    c.parkingNumber = "0900";
    return true;
  };
  auto setup = MakeSetup();
  ASSERT_EQ(setup->Run(TrackerModel::kKv310, kPort), SetupResult::kSetupOk);

  const Kv310Configuration& read = ui_.read310;
  EXPECT_TRUE(read.firstMessageRead);
  EXPECT_EQ(read.identity.imei, kImei);
  // This text is in none of the stored messages; the simulated module reports it separately.
  EXPECT_EQ(read.identity.firmwareVersion, "KV-310 V2.07 (2012/05/21)");
  EXPECT_EQ(read.identity.trackerName, "Dog");
  EXPECT_EQ(read.parkingIntervalSeconds, 120);
  EXPECT_EQ(read.reportMode, 9);
  EXPECT_EQ(read.reportFormat, 1);
  EXPECT_EQ(read.sensitivity, "20");
  EXPECT_EQ(read.sleepingNumber, "0977");
  EXPECT_EQ(read.gprs.server, "track.example.com");
  EXPECT_EQ(setup->lastKv310Port(), kPort);
  EXPECT_FALSE(ui_.busy);

  const auto held = module_->messages();
  // With timeZoneOn at 0 the zone is written as +0.00 whatever the local offset, while the KV-220
  // test, with it at 1, gets +6.00. Report mode and sensitivity are the other two changes.
  EXPECT_EQ(held[0], "1,5,60,120,3,12,300,2,Dog,+0.00,8,60,1,0,200,");
  EXPECT_EQ(held[1], "0911,0922,0933,0944,0955,0900,0977,");
  EXPECT_EQ(held[3], "track.example.com,");
  // Comparing the whole list also proves that no other message was shown during the run.
  EXPECT_EQ(ui_.messages, std::vector<std::string>{kSetupOkMessage});

  const auto tracker = registry_->FindByImei(kImei);
  ASSERT_TRUE(tracker);
  EXPECT_EQ(tracker->trackerType, kTrackerKv310);
  EXPECT_EQ(tracker->enableDefault, 1);
  // Taken from the fourth number of message +2, which the sheet did not change.
  EXPECT_EQ(tracker->defaultNumber, "0944");

  ui_.edit310 = nullptr;
  auto again = MakeSetup();
  EXPECT_EQ(again->Run(TrackerModel::kKv310, kPort), SetupResult::kNotWritten);
  EXPECT_EQ(ui_.read310.reportMode, 8);
  EXPECT_EQ(ui_.read310.sensitivity, "200");
  EXPECT_EQ(ui_.read310.parkingNumber, "0900");
  EXPECT_EQ(ui_.read310.identity.phoneNumber, "0987654321");
}

TEST_F(UsbSetupTest, RegisteredTrackerIsReplacedKeepingItsIcon) {
  TrackerRecord known;
  known.imei = kImei;
  known.name = "Old name";
  known.prefix = "+44";
  known.phone = "0700";
  known.icon = 7;
  // The tracker is registered before the setup runs, with a name and phone that differ from those
  // in the module, so the test can tell which source fills the sheet.
  ASSERT_TRUE(registry_->Add(known).ok);
  StartModule(Kv310Module());
  ui_.edit310 = [](Kv310Configuration& c) {
    c.identity.trackerName = "New name";
    return true;
  };
  auto setup = MakeSetup();
  ASSERT_EQ(setup->Run(TrackerModel::kKv310, kPort), SetupResult::kSetupOk);
  EXPECT_EQ(ui_.read310.identity.phoneNumber, "0700");  // name and phone from the registry
  EXPECT_EQ(ui_.read310.identity.prefix, "+44");
  const auto tracker = registry_->FindByImei(kImei);
  ASSERT_TRUE(tracker);
  EXPECT_EQ(tracker->name, "New name");
  // The icon was set on the old record and no edit here touches it, so it has to be carried over
  // when the record is replaced.
  EXPECT_EQ(tracker->icon, 7);
  // One entry in memory and one row in the database: the record was replaced and not added a
  // second time.
  EXPECT_EQ(registry_->Size(), 1u);
  EXPECT_EQ(StoredRows(kImei), 1u);
}

TEST_F(UsbSetupTest, Kv220PinEnteredWinsOverThePinStoredInTheTracker) {
  GsmModuleOptions options = Kv220Module();
  // The SIM expects 1234 while message +1 still holds 4321, so the two sources of the PIN can be
  // told apart.
  options.simPin = "1234";
  StartModule(options);
  // The blanks around the PIN have to be removed before it is sent, or the SIM would not accept
  // it.
  ui_.pin = " 1234 ";
  auto setup = MakeSetup();
  EXPECT_EQ(setup->Run(TrackerModel::kKv220, kPort), SetupResult::kNotWritten);
  EXPECT_TRUE(module_->simUnlocked());
  EXPECT_EQ(ui_.pinAsks, 1);
  EXPECT_TRUE(ui_.Saw(kSimPinCorrectMessage));
  EXPECT_TRUE(setup->pinEntered());
  EXPECT_EQ(ui_.read220.identity.simPin, "1234");  // not the "4321" of message +1
}

TEST_F(UsbSetupTest, Kv310PinIsAlsoGivenToTheFirmware) {
  GsmModuleOptions options = Kv310Module();
  options.simPin = "5678";
  StartModule(options);
  ui_.pin = "5678";
  auto setup = MakeSetup();
  EXPECT_EQ(setup->Run(TrackerModel::kKv310, kPort), SetupResult::kNotWritten);
  // The PIN goes to two places, the SIM and the tracker's own firmware; this checks the second.
  EXPECT_EQ(module_->firmwarePin(), "5678");
  EXPECT_EQ(ui_.read310.identity.simPin, "5678");
  EXPECT_EQ(ui_.edits, 1);
}

TEST_F(UsbSetupTest, WrongOrCancelledOrUnsafePinEndsTheAttempt) {
  GsmModuleOptions options = Kv220Module();
  options.simPin = "1234";
  StartModule(options);
  // One module serves all three attempts, so the checks after the loop cover them together. The
  // third PIN contains a quote and a carriage return: sent as it stands, it would close the PIN
  // command early and start at+cmgd=1, which deletes message +1.
  for (std::optional<std::string> pin : {std::optional<std::string>("9999"), std::optional<std::string>(),
                                         std::optional<std::string>("1234\"\rat+cmgd=1")}) {
    ui_.messages.clear();
    ui_.pin = pin;
    auto setup = MakeSetup(0.25);  // a refused PIN is answered with an error, never with "OK"
    EXPECT_EQ(setup->Run(TrackerModel::kKv220, kPort), SetupResult::kFailed);
    EXPECT_EQ(ui_.messages, std::vector<std::string>{kSimPinErrorMessage});
    // A PIN that did not work is not kept in the configuration.
    EXPECT_EQ(setup->kv220().identity.simPin, "");
  }
  EXPECT_FALSE(module_->simUnlocked());
  EXPECT_TRUE(module_->messages()[0].has_value());  // nothing was deleted by the unsafe PIN
  EXPECT_EQ(ui_.edits, 0);
}

TEST_F(UsbSetupTest, ThirteenFieldFirstMessage) {
  // Two fields short of the usual 15: the text ends after the empty thirteenth field, without the
  // PIN and the firmware version. The two models treat such a message differently, as the checks
  // show.
  const std::string thirteen = "1,1,0,4,1,1,a,b,c,Name,+8.00,30,,";
  GsmModuleOptions kv220 = Kv220Module();
  kv220.messages[0] = thirteen;
  StartModule(kv220);
  auto setup = MakeSetup();
  // The result is not looked at; what matters is the configuration handed to the sheet.
  setup->Run(TrackerModel::kKv220, kPort);
  EXPECT_EQ(ui_.read220.identity.trackerName, "");  // +1 not taken ...
  EXPECT_EQ(ui_.read220.phoneNumbers[0], "");       // ... and +2 to +4 left unread
  EXPECT_EQ(ui_.read220.gprs.server, "");
  // The first simulator has to be off the pseudo-terminal before the next one starts on it.
  module_.reset();

  GsmModuleOptions kv310 = Kv310Module();
  kv310.messages[0] = thirteen;
  StartModule(kv310);
  auto setup310 = MakeSetup();
  setup310->Run(TrackerModel::kKv310, kPort);
  EXPECT_FALSE(ui_.read310.firstMessageRead);
  EXPECT_EQ(ui_.read310.parkingActivationSeconds, 30);  // the defaults of an unread +1
  EXPECT_EQ(ui_.read310.sensitivity, "10");
  EXPECT_EQ(ui_.read310.maxFixTime, 3);  // the sheet shows "3" with the time zone on
  EXPECT_EQ(ui_.read310.timeZoneOn, 1);
  EXPECT_EQ(ui_.read310.sosNumbers[0], "0911");  // +2 to +4 still read
  EXPECT_EQ(ui_.read310.gprs.server, "track.example.com");
}

TEST_F(UsbSetupTest, MissingOrSilentDeviceSaysNoneFound) {
  auto setup = MakeSetup();
  // No module runs yet, and only COM4 is linked, so this attempt already fails when the port is
  // opened.
  EXPECT_EQ(setup->Run(TrackerModel::kKv220, kPort + 1), SetupResult::kFailed);  // no such port
  EXPECT_EQ(ui_.messages, std::vector<std::string>{kNoDeviceMessage});

  GsmModuleOptions silent = Kv310Module();
  // These two commands get no reply at all, so the dialogue can end only through its time-outs,
  // which the scale of 0.05 below shortens.
  silent.ignored = {"2", "at+cmgf=1"};
  StartModule(silent);
  ui_.messages.clear();
  auto quick = MakeSetup(0.05);
  EXPECT_EQ(quick->Run(TrackerModel::kKv310, kPort), SetupResult::kFailed);
  EXPECT_EQ(ui_.messages, std::vector<std::string>{kNoDeviceMessage});
  EXPECT_EQ(ui_.edits, 0);
}

TEST_F(UsbSetupTest, Kv220WithoutTextModeKeepsThePortForWritingNextTime) {
  GsmModuleOptions options = Kv220Module();
  options.ignored = {"at+cmgf=1"};
  StartModule(options);
  auto setup = MakeSetup(0.1);
  EXPECT_EQ(setup->Run(TrackerModel::kKv220, kPort), SetupResult::kFailed);
  EXPECT_EQ(ui_.messages, std::vector<std::string>{kNoDeviceMessage});
  EXPECT_EQ(ui_.edits, 0);
  // The next Setup goes straight to the sheet and writing, without reading.
  const size_t commandsBefore = module_->commands().size();
  EXPECT_EQ(setup->Run(TrackerModel::kKv220, kPort), SetupResult::kNotWritten);
  EXPECT_EQ(ui_.edits, 1);
  // An unchanged count proves that the module got no command during the second press.
  EXPECT_EQ(module_->commands().size(), commandsBefore);
  // That press let go of the port: the one after reads the tracker again.
  EXPECT_EQ(setup->Run(TrackerModel::kKv220, kPort), SetupResult::kFailed);
  EXPECT_EQ(ui_.edits, 1);
  // Stops the test here if nothing new was sent, because the next line would otherwise index past
  // the end of the list.
  ASSERT_GT(module_->commands().size(), commandsBefore);
  // The PIN query opens the dialogue, so finding it as the first new command shows that reading
  // began from the start.
  EXPECT_EQ(module_->commands()[commandsBefore], "at+cpin?");
}

TEST_F(UsbSetupTest, UnpluggedWhileReadingEndsWithNoneFound) {
  StartModule(Kv220Module());
  ui_.onStep = [this](int step) {
    // Pulls the plug at the first progress step, in the middle of the reading.
    if (step == 1) module_->Unplug();
  };
  auto setup = MakeSetup(0.1);
  EXPECT_EQ(setup->Run(TrackerModel::kKv220, kPort), SetupResult::kFailed);
  EXPECT_EQ(ui_.messages, std::vector<std::string>{kNoDeviceMessage});
}

TEST_F(UsbSetupTest, UnpluggedBeforeWritingGivesUpAfterItsBound) {
  StartModule(Kv220Module());
  ui_.edit220 = [this](Kv220Configuration& c) {
    c.identity.phoneNumber = "0912";
    // Unplugging inside the sheet hits the gap between the two halves: reading is complete and
    // writing has not begun.
    module_->Unplug();
    return true;
  };
  auto setup = MakeSetup(0.1);
  EXPECT_EQ(setup->Run(TrackerModel::kKv220, kPort), SetupResult::kFailed);
  EXPECT_EQ(ui_.messages.back(), kWriteFailedMessage);
  // The registry is updated only when the tracker took the configuration, so a failed write leaves
  // no entry for it.
  EXPECT_FALSE(registry_->FindByImei(kImei));
}

TEST_F(UsbSetupTest, Kv310ListingWithoutHeadersGivesSettingErrorAndTheDefaults) {
  GsmModuleOptions options = Kv310Module();
  // Replaces the listing of stored messages with an error reply that contains no message header,
  // while other commands are answered as usual.
  options.overrides = {{"at^smgl=\"STO UNSENT\"", "\r\n+CMS ERROR: 321\r\np!\r\n"}};
  StartModule(options);
  auto setup = MakeSetup();
  EXPECT_EQ(setup->Run(TrackerModel::kKv310, kPort), SetupResult::kNotWritten);
  EXPECT_EQ(ui_.messages, std::vector<std::string>{kSettingErrorMessage});
  EXPECT_EQ(ui_.edits, 1);
  EXPECT_EQ(ui_.read310.sleepRegularHours, 12);
  // The IMEI does not depend on the listing, so it is filled even though the other settings are
  // defaults.
  EXPECT_EQ(ui_.read310.identity.imei, kImei);
}

// The configuration backup's reading: the caller's user interface follows the
// whole dialogue except the sheet, and the tracker is left as it was.
TEST_F(UsbSetupTest, Kv310BackupReadGivesTheTextTheSheetShowsAndWritesNothing) {
  StartModule(Kv310Module());
  auto setup = MakeSetup();
  // An ordinary run with a cancelled sheet supplies the reference: the configuration for the
  // expected text and the step count for the backup's progress. It writes nothing, so the backup
  // read finds the same tracker.
  ASSERT_EQ(setup->Run(TrackerModel::kKv310, kPort), SetupResult::kNotWritten);
  const std::string shown = Kv310ConfigText(ui_.read310);

  TestUi caller;
  const std::optional<Kv310ConfigRead> read =
      ReadKv310ConfigText(Opener(), kPort, caller, *directory_, DevicePacing(kPauseScale, 1.0));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, shown);
  EXPECT_EQ(read->imei, kImei);
  EXPECT_NE(read->text.find("[file]\nmodel = kv310\nformat = 1\n"), std::string::npos) << read->text;
  EXPECT_EQ(caller.edits, 0);
  // The caller sees as many progress steps as in the ordinary run, where ui_ counted only that one
  // run.
  EXPECT_EQ(caller.steps, ui_.steps);
  EXPECT_TRUE(caller.messages.empty());
  EXPECT_FALSE(caller.busy);
  // Compared with a newly made set of options, that is, with the messages the module started with.
  EXPECT_EQ(module_->messages(), Kv310Module().messages);
  // rfind with position 0 looks only at the start of the command, and 0 means that it begins with
  // the prefix. No command of either run may therefore be a delete (at+cmgd) or a write (at+cmgw)
  // of a stored message.
  for (const std::string& command : module_->commands()) {
    EXPECT_NE(command.rfind("at+cmgd", 0), 0u) << command;
    EXPECT_NE(command.rfind("at+cmgw", 0), 0u) << command;
  }
}

TEST_F(UsbSetupTest, Kv310BackupReadAsksTheCallerForTheSimPin) {
  GsmModuleOptions options = Kv310Module();
  options.simPin = "5678";
  StartModule(options);
  TestUi caller;
  caller.pin = "5678";
  const std::optional<Kv310ConfigRead> read =
      ReadKv310ConfigText(Opener(), kPort, caller, *directory_, DevicePacing(kPauseScale, 1.0));
  ASSERT_TRUE(read);
  EXPECT_EQ(caller.pinAsks, 1);
  EXPECT_TRUE(caller.Saw(kSimPinCorrectMessage));
  // The PIN the caller entered appears in the text, although no stored message of the KV-310
  // contains it.
  EXPECT_NE(read->text.find("sim_pin = 5678\n"), std::string::npos) << read->text;
  EXPECT_EQ(module_->firmwarePin(), "5678");
}

// A dialogue that ended with its message, or that showed the sheet with
// defaults because the stored messages could not be listed, is no backup.
TEST_F(UsbSetupTest, Kv310BackupReadGivesNothingWithoutTheTrackersConfiguration) {
  GsmModuleOptions silent = Kv310Module();
  silent.ignored = {"2", "at+cmgf=1"};
  GsmModuleOptions noListing = Kv310Module();
  noListing.overrides = {{"at^smgl=\"STO UNSENT\"", "\r\n+CMS ERROR: 321\r\np!\r\n"}};
  const struct {
    const char* label;
    GsmModuleOptions module;
    double timeoutScale;
    const char* message;
  } cases[] = {
      {"silent", silent, 0.05, kNoDeviceMessage},
      {"no listing", noListing, 1.0, kSettingErrorMessage},
  };
  // The two cases fail at different points: the silent module ends the dialogue early, while the
  // one without a listing gets as far as the sheet in an ordinary setup. Neither may yield a text.
  for (const auto& c : cases) {
    // Removes the module of the previous case before the next one takes over the pseudo-terminal.
    module_.reset();
    StartModule(c.module);
    TestUi caller;
    const std::optional<Kv310ConfigRead> read =
        ReadKv310ConfigText(Opener(), kPort, caller, *directory_, DevicePacing(kPauseScale, c.timeoutScale));
    EXPECT_FALSE(read) << c.label;
    // The caller gets the one message that explains the failure, since the empty result itself
    // gives no reason.
    EXPECT_EQ(caller.messages, std::vector<std::string>{c.message}) << c.label;
    EXPECT_EQ(caller.edits, 0) << c.label;
  }
}

}  // namespace
}  // namespace norvane::device
