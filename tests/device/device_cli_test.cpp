// norvane-cli device scan|read|write run as a program against the
// GSM-module simulator on a pseudo-terminal, with its own settings, data
// folder and ODBC data source under a temporary folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings.h"
#include "tests/device/transfer/ftp_test_server.h"
#include "tests/device/transfer/loader_simulator.h"
#include "tests/support/gsm_module_simulator.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace norvane::test {
namespace {

// An exit code of -1 means that the program did not end by itself, for example because a signal
// killed it.
struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Polls `done` until it holds or a deadline far beyond any normal run passes.
bool Eventually(const std::function<bool()>& done) {
  // The limit only ends a run that hangs. The condition is tested before the clock, so a passing
  // test waits at most about one polling step longer than it needs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The three environment variables point settings, data and the ODBC source into the temporary
// folder. The child process inherits them, and settings saved by the test itself land where the
// program will look for them.
class DeviceCliTest : public ::testing::Test {
 protected:
  DeviceCliTest()
      : config_("XDG_CONFIG_HOME", (dir_ / "config").string()),
        data_("XDG_DATA_HOME", (dir_ / "data").string()),
        odbc_("ODBCINI", (dir_ / "odbc.ini").string()) {}

  // Runs norvane-cli with `args`, `input` on its standard input.
  CliRun Run(const std::vector<std::string>& args, const std::string& input = "") {
    // Returns only after the program has ended. A test that must act in between, by a signal or by
    // changing the simulator, uses `Start` and `Finish` itself.
    return Finish(Start(args, input));
  }

  // Starts norvane-cli, for a test that plays the tracker while it runs.
  pid_t Start(const std::vector<std::string>& args, const std::string& input = "") {
    const auto in = dir_ / "stdin";
    // Input is written to a file before the fork. The program reads end of file after the last
    // byte and cannot hang waiting for more, and there is no pipe to keep filled.
    std::ofstream(in, std::ios::binary) << input;
    const pid_t child = ::fork();
    if (child == 0) {
      const int inFd = ::open(in.c_str(), O_RDONLY);
      // Output goes to files, emptied at each start, so that a test can look at them while the
      // program is still running.
      const int outFd = ::open((dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int errFd = ::open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(inFd, 0);
      ::dup2(outFd, 1);
      ::dup2(errFd, 2);
      // The array holds pointers into `args`, which outlives it up to `execv`. By convention the
      // first entry is the program itself.
      std::vector<char*> argv{const_cast<char*>(NORVANE_CLI_PATH)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      // `execv` finds the end of the list by this null pointer. It returns only on failure, and
      // then the child has to leave at once with 127 instead of going on as a second copy of the
      // test.
      argv.push_back(nullptr);
      ::execv(NORVANE_CLI_PATH, argv.data());
      ::_exit(127);
    }
    return child;
  }

  CliRun Finish(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only a normal exit has an exit code; death by a signal becomes -1. The 130 expected after an
    // interrupt therefore has to come from the program handling SIGINT itself.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, FileText(dir_ / "stdout"), FileText(dir_ / "stderr")};
  }

  void StartModule(GsmModuleOptions options) {
    // The new simulator is built before the old one is destroyed, and both use the same terminal
    // pair. A test that replaces a running module has to call `module_.reset()` first.
    module_ = std::make_unique<GsmModuleSimulator>(pty_, std::move(options));
  }

  static GsmModuleOptions Kv220Module() {
    GsmModuleOptions options;
    // The configuration lives in four stored text messages as comma-separated fields. The first
    // holds the name and the last the server address, and the tests compare them after a write.
    options.messages = {std::string("1,1,0,4,1,1,0911,0922,0933,Truck 7,+8.00,30,,4321,0105,"),
                        std::string("01,02,03,04,05,06,07,08,09,10,"),
                        std::string("3000,internet,web,secret,8.8.8.8,8.8.4.4,"), std::string("10.0.0.1,")};
    return options;
  }

  static GsmModuleOptions Kv310Module() {
    GsmModuleOptions options;
    options.model = ModuleModel::kKv310;
    // Laid out differently from the KV-220: here the name follows eight numbers in the first
    // message, and the seven phone numbers have the second to themselves.
    options.messages = {std::string("1,5,60,120,3,12,300,2,Dog,+8.00,9,60,1,0,20,"),
                        std::string("0911,0922,0933,0944,0955,0966,0977,"),
                        std::string("3000,internet,web,secret,8.8.8.8,8.8.4.4,"), std::string("track.example.com,")};
    return options;
  }

  std::filesystem::path BackupsFolder() const { return dir_ / "data" / "Norvane" / "Backups"; }

  // The backups written so far (not a file still being written aside).
  std::vector<std::filesystem::path> Backups() const {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    // With an error code a missing folder gives an empty listing instead of an exception, so
    // before any backup the result is simply empty.
    for (const auto& entry : std::filesystem::directory_iterator(BackupsFolder(), ec)) {
      if (entry.path().filename().string().rfind("kv310-", 0) == 0) found.push_back(entry.path());
    }
    return found;
  }

  std::filesystem::path FirmwareFile() const {
    const auto file = dir_ / "fw.bin";
    // Three bytes are enough for a transfer, and the hash of "abc" is a published SHA-256 example.
    std::ofstream(file, std::ios::binary) << "abc";
    return file;
  }

  // `dir_` must be declared first, because the variables below take their paths from it while they
  // are being built. They are also restored before the folder is removed.
  TempDir dir_;
  ScopedEnv config_;
  ScopedEnv data_;
  ScopedEnv odbc_;
  PtyPair pty_;
  std::unique_ptr<GsmModuleSimulator> module_;
};

TEST_F(DeviceCliTest, ReadPrintsTheConfigurationAndWriteStoresAndRegistersIt) {
  StartModule(Kv220Module());
  const CliRun read = Run({"device", "read", "--model", "kv220", "--device", pty_.terminalPath()});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_NE(read.out.find("[tracker]\nimei = 353451040123456\nname = Truck 7\n"), std::string::npos) << read.out;
  EXPECT_NE(read.out.find("server = 10.0.0.1\n"), std::string::npos);
  // Progress goes to standard error, which leaves standard output as a configuration that can be
  // saved as it is.
  EXPECT_NE(read.err.find("progress "), std::string::npos);

  const auto file = dir_ / "kv220.ini";
  // Gives only a few keys. What it does not name comes from the tracker, so the server in the
  // fourth message must be the same after the write.
  std::ofstream(file) << "[tracker]\nname = Van 9\nphone = 0912345678\n[kv220]\nreturn_type = 1\n";
  const CliRun write = Run({"device", "write", "--model", "kv220", "--device", pty_.terminalPath(), file.string()});
  ASSERT_EQ(write.exitCode, 0) << write.err;
  EXPECT_NE(write.err.find("Setup OK"), std::string::npos);
  EXPECT_EQ(module_->messages()[0], "1,1,0,4,1,1,0911,0922,0933,Van 9,+0.00,30,,4321,0105,");
  EXPECT_EQ(module_->messages()[3], "10.0.0.1,");

  // A successful write also enters the tracker in the registry. The file has no IMEI, so the one
  // listed is the one the module reported.
  const CliRun list = Run({"trackers", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("Van 9"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("353451040123456"), std::string::npos);
}

TEST_F(DeviceCliTest, ConfigurationRoundTripsThroughTheTrackerAndDiffListsTheChangedKeys) {
  StartModule(Kv220Module());
  const std::vector<std::string> device = {"--device", pty_.terminalPath()};
  const auto file = dir_ / "backup.ini";
  // Takes the arguments by value, so the device option is added to a copy of its own on each call.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.end(), device.begin(), device.end());
    return Run(args);
  };
  CliRun read = run({"device", "read", "--model", "kv220"});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  std::ofstream(file) << read.out;

  // No --model is given: the text printed by `read` names its model, and `diff` takes it from
  // there.
  const CliRun same = run({"device", "diff", file.string()});
  EXPECT_EQ(same.exitCode, 0) << same.err;
  EXPECT_EQ(same.out, "");

  // The simulated tracker has no return phone, which the sheet requires for
  // writing. Its time zone is turned off: "on" writes this machine's offset,
  // and a tracker set to +0.00 reads back as off.
  std::string backup = read.out;
  // 9 and 13 are the lengths of the two texts being replaced, the first including its line end.
  backup.replace(backup.find("phone = \n"), 9, "phone = 0912345678\n");
  backup.replace(backup.find("time_zone = 1"), 13, "time_zone = 0");
  std::ofstream(file) << backup;
  const CliRun write = run({"device", "write", "--model", "kv220", file.string()});
  ASSERT_EQ(write.exitCode, 0) << write.err;
  read = run({"device", "read", "--model", "kv220"});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  // Comparing the complete text shows that the write changed nothing beyond the two edited lines.
  EXPECT_EQ(read.out, backup);

  std::string edited = read.out;
  edited.replace(edited.find("name = Truck 7"), 14, "name = Van 9");
  edited.replace(edited.find("apn = internet"), 14, "apn = m2m.example");
  std::ofstream(file) << edited;
  const CliRun changed = run({"device", "diff", file.string()});
  // `diff` exits with 0 for no differences, 1 for differences and 2 when it cannot tell which
  // tracker to read.
  EXPECT_EQ(changed.exitCode, 1) << changed.err;
  EXPECT_EQ(changed.out, "name: file \"Van 9\", tracker \"Truck 7\"\napn: file \"m2m.example\", tracker \"internet\"\n");
}

TEST_F(DeviceCliTest, FileForAnotherModelIsRefusedBeforeTheTrackerIsTouched) {
  StartModule(Kv220Module());
  const auto file = dir_ / "kv220.ini";
  std::ofstream(file) << "[file]\nmodel = kv220\nformat = 1\n[tracker]\nname = Van 9\n";
  const CliRun write = Run({"device", "write", "--model", "kv310", "--device", pty_.terminalPath(), file.string()});
  EXPECT_EQ(write.exitCode, 1);
  EXPECT_NE(write.err.find("this file is for a KV-220, not a KV-310"), std::string::npos) << write.err;
  // The model in the file is compared with --model before the port is used, so not even a question
  // reached the module.
  EXPECT_TRUE(module_->commands().empty());

  std::ofstream(file) << "[tracker]\nname = Van 9\n";  // no model: diff cannot tell which tracker to read
  const CliRun diff = Run({"device", "diff", file.string(), "--device", pty_.terminalPath()});
  EXPECT_EQ(diff.exitCode, 2);
  EXPECT_NE(diff.err.find("does not say which tracker it is for"), std::string::npos) << diff.err;
  EXPECT_TRUE(module_->commands().empty());
}

// Nothing answers on this line: not the model check, not the loader request
// (the configuration backup, which would fail first, is left out).
TEST_F(DeviceCliTest, FirmwareNamesTheFileItsSizeAndHashAndSaysWhatToDoAfterAFailure) {
  const auto file = dir_ / "fw.bin";
  std::ofstream(file, std::ios::binary) << "abc";
  // With --yes the update ends at the model check. With --force it gets past that check and fails
  // at the loader request instead, so the two cases reach different messages.
  const struct {
    const char* flag;
    std::vector<std::string> told;
  } cases[] = {
      {"--yes", {"No KV-310 answered on this port.", "run again with --force"}},
      {"--force", {"COM Port is opened by another program !", "Nothing was sent: the tracker's loader did not answer."}},
  };
  for (const auto& c : cases) {
    const CliRun run =
        Run({"device", "firmware", c.flag, "--no-config-backup", "--device", pty_.terminalPath(), file.string()});
    EXPECT_EQ(run.exitCode, 1) << c.flag;
    // The question has to be the first thing printed, even when an option has already answered it.
    // It names the file without its folder, then the size and hash of "abc".
    EXPECT_EQ(run.out.rfind("Send fw.bin (3 bytes, SHA-256 "
                            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad) to the tracker on " +
                                pty_.terminalPath() + "?\n",
                            0),
              0u)
        << run.out;
    for (const std::string& text : c.told) EXPECT_NE(run.err.find(text), std::string::npos) << c.flag << "\n" << run.err;
  }
}

// The tracker's application answers the backup's reading, the model check
// and the download request; then its loader takes the line over. The update
// cannot get past the request without the loader, so a backup on disk when
// the request came was made before it.
TEST_F(DeviceCliTest, FirmwareSavesTheConfigurationBeforeAskingTheLoader) {
  GsmModuleOptions application = Kv310Module();
  // "1" is the request for the download. The application answers it as a ready loader would and
  // then leaves the line to the loader simulator.
  application.overrides = {{"1", test::kLoaderReadyReply}};
  application.handOverAfter = "1";
  StartModule(Kv310Module());
  // Read from an untouched module first, to have the text the backup must match. That module is
  // then removed to free the line for the one that hands over.
  const CliRun read = Run({"device", "read", "--model", "kv310", "--device", pty_.terminalPath()});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  module_.reset();
  StartModule(application);

  // Started without waiting, because the simulator has to be exchanged while the program runs.
  const pid_t cli = Start({"device", "firmware", "--yes", "--device", pty_.terminalPath(), FirmwareFile().string()});
  const bool asked = Eventually([&] { return module_->handedOver(); });
  // Listed before the loader is started, while the update cannot get any further. Looking later
  // could not tell a backup made in time from a late one.
  const std::vector<std::filesystem::path> backupsWhenAsked = Backups();
  // Copied now, since the next line destroys the module that holds the list.
  const std::vector<std::string> applicationCommands = module_->commands();
  module_.reset();
  test::LoaderSimulator loader(pty_);
  // The application has already answered the request, so the loader must not wait for it again.
  loader.RequestAlreadyAnswered();
  loader.Start();
  const CliRun update = Finish(cli);
  loader.Join();
  // Checked only after the program has ended and the loader has been joined, so that a failure
  // here leaves neither of them running.
  ASSERT_TRUE(asked) << update.err;
  EXPECT_EQ(backupsWhenAsked.size(), 1u);
  ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
  EXPECT_EQ(Count(applicationCommands, "1"), 1u);
  EXPECT_EQ(loader.receiver().FileData(), (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_TRUE(loader.restartRequested());

  const std::vector<std::filesystem::path> backups = Backups();
  ASSERT_EQ(backups.size(), 1u);
  const std::filesystem::path backup = backups.front();
  // The IMEI is part of the name, so backups of different trackers can be told apart.
  EXPECT_EQ(backup.filename().string().rfind("kv310-353451040123456-", 0), 0u) << backup;
  EXPECT_EQ(backup.extension(), ".ini");
  struct stat st {};
  ASSERT_EQ(::stat(backup.c_str(), &st), 0);
  // The mask removes the file type. What is left lets the owner read and write and gives nobody
  // else access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FileText(backup), read.out);
  const size_t savedAt = update.out.find("Configuration saved to " + backup.string() + "\n");
  EXPECT_NE(savedAt, std::string::npos) << update.out;
  // The saved file is named on the terminal before the update is announced, so the operator knows
  // where it is if the transfer fails.
  EXPECT_LT(savedAt, update.out.find("Updating the firmware on ")) << update.out;
  // `at+cmgw` writes a message into the module's storage. Taking a backup must only read.
  for (const std::string& command : applicationCommands) EXPECT_NE(command.rfind("at+cmgw", 0), 0u) << command;

  // The backup is a configuration file the tracker's settings compare equal to.
  StartModule(Kv310Module());
  const CliRun diff = Run({"device", "diff", backup.string(), "--device", pty_.terminalPath()});
  EXPECT_EQ(diff.exitCode, 0) << diff.err;
  EXPECT_EQ(diff.out, "");
}

TEST_F(DeviceCliTest, FirmwareWithoutConfigBackupGoesStraightToTheUpdate) {
  // There is no module simulator in this test, so the loader simulator has the line to itself from
  // the start.
  test::LoaderSimulator loader(pty_);
  loader.Start();
  const CliRun update = Run({"device", "firmware", "--yes", "--no-config-backup", "--device", pty_.terminalPath(),
                             FirmwareFile().string()});
  loader.Join();
  ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
  EXPECT_EQ(update.out.find("Configuration saved"), std::string::npos) << update.out;
  // The folder is not even created when no backup is wanted.
  EXPECT_FALSE(std::filesystem::exists(BackupsFolder()));
  EXPECT_EQ(loader.receiver().FileData(), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

// Even with --force, an update without its backup is the operator's decision.
TEST_F(DeviceCliTest, FirmwareSendsNothingWhenTheBackupFails) {
  // Two ways for a backup to fail: the tracker cannot be read, or the file cannot be written. Both
  // errors have to mention --no-config-backup, the deliberate way to go on without one.
  const struct {
    const char* label;
    bool silent;
    bool folderBlocked;
    std::vector<std::string> told;
  } cases[] = {
      {"tracker silent", true, false,
       {"NoKV-220/KV-310 found", "could not be read, so nothing was sent", "check the cable", "--no-config-backup",
        "--force"}},
      {"folder blocked", false, true,
       {"cannot write the configuration backup to " + BackupsFolder().string() + "/kv310-353451040123456-",
        "is a file, not a folder", "--no-config-backup", "nothing was sent to the tracker"}},
  };
  for (const auto& c : cases) {
    // Frees the terminal before the next module is attached to it.
    module_.reset();
    StartModule(Kv310Module());
    module_->SetSilent(c.silent);
    // Removes whatever the case before left at this path, whether folder or plain file.
    std::filesystem::remove_all(BackupsFolder());
    if (c.folderBlocked) {
      std::filesystem::create_directories(BackupsFolder().parent_path());
      // A plain file where the folder should be makes creating the folder fail, whatever rights
      // the test runs with.
      std::ofstream(BackupsFolder()) << "in the way";
    }
    const CliRun run = Run({"device", "firmware", "--yes", "--force", "--device", pty_.terminalPath(),
                            FirmwareFile().string()});
    EXPECT_EQ(run.exitCode, 1) << c.label;
    for (const std::string& text : c.told) {
      EXPECT_NE(run.err.find(text), std::string::npos) << c.label << "\n" << run.err;
    }
    EXPECT_EQ(run.out.find("Updating the firmware"), std::string::npos) << c.label << "\n" << run.out;
    EXPECT_TRUE(Backups().empty()) << c.label;
    const std::vector<std::string> commands = module_->commands();
    // Some command must have been sent; otherwise the missing "1" below could just mean that the
    // program never reached the module.
    EXPECT_FALSE(commands.empty()) << c.label;
    EXPECT_EQ(Count(commands, "1"), 0u) << c.label;
    EXPECT_LE(Count(commands, "kv+fwv"), 1u) << c.label;  // the reading's own question, not the model check
  }
}

// Ctrl-C in the middle of the file: the loader gets its CANs, the terminal
// says what the tracker can do now, and the exit code is the shell's for SIGINT.
TEST_F(DeviceCliTest, InterruptCancelsTheFirmwareTransfer) {
  const auto file = dir_ / "big.bin";
  // 200 x 1024 is the 204800 expected in the progress line. The size keeps the transfer going long
  // enough to be interrupted.
  std::ofstream(file, std::ios::binary) << std::string(200 * 1024, 'f');
  test::LoaderSimulator loader(pty_);
  loader.Start();
  const pid_t cli =
      Start({"device", "firmware", "--yes", "--no-config-backup", "--device", pty_.terminalPath(), file.string()});
  // The bar line shows bytes, rate and time left once the file is going.
  ASSERT_TRUE(Eventually([&] { return FileText(dir_ / "stderr").find(" left") != std::string::npos; }));
  ::kill(cli, SIGINT);
  const CliRun run = Finish(cli);
  // Stopped rather than joined, since a cancelled transfer never reaches its normal end.
  loader.Stop();

  // 128 plus 2, the number of SIGINT, is how a shell reports an interrupted program.
  EXPECT_EQ(run.exitCode, 130) << run.err;
  EXPECT_NE(run.err.find(" of 204800 bytes, "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("The firmware update was cancelled."), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("The tracker's loader is waiting for the firmware"), std::string::npos) << run.err;
  // Stops the test if nothing arrived, because the next line reads the last packet.
  ASSERT_FALSE(loader.receiver().packets().empty());
  // 0x18 is the ASCII code CAN, so the last thing the loader received was the cancellation.
  EXPECT_EQ(loader.receiver().packets().back().type, 0x18) << "the batch was left hanging";
  EXPECT_FALSE(loader.restartRequested());
}

TEST_F(DeviceCliTest, InterruptCancelsTheEpoDownloadAndKeepsTheLastFiles) {
  const auto root = dir_ / "ftp";
  std::filesystem::create_directory(root);
  std::ofstream(root / "MTK14.EPO", std::ios::binary) << std::string(268800, 'e');
  std::ofstream(root / "MTK7d.EPO", std::ios::binary) << std::string(1800, 'e');
  const auto downloads = dir_ / "Download";
  std::filesystem::create_directory(downloads);
  // The file from an earlier download, short enough to be told from the new one at once.
  std::ofstream(downloads / "MTK14.EPO", std::ios::binary) << "last";
  // At this rate the 268800 bytes take about 16 seconds, which leaves time to interrupt the
  // download midway.
  FtpTestServer server(root, "epo", "epo-pass", {.bytesPerSecond = 16384});
  Settings settings;
  settings.ftpHost = "127.0.0.1";
  settings.ftpPort = server.port();
  settings.ftpUser = "epo";
  settings.ftpPassword = "epo-pass";
  // Saved by the test process into the temporary configuration folder, where the program started
  // next reads them.
  ASSERT_TRUE(SaveSettings(settings));

  const pid_t cli = Start({"epo", "download", "--folder", downloads.string()});
  ASSERT_TRUE(Eventually([&] { return FileText(dir_ / "stderr").find(" left") != std::string::npos; }));
  ::kill(cli, SIGINT);
  const CliRun run = Finish(cli);

  EXPECT_EQ(run.exitCode, 130) << run.err;
  EXPECT_NE(run.err.find("Download cancelled."), std::string::npos) << run.err;
  // Stopping on request must not be reported as a failed download as well.
  EXPECT_EQ(run.err.find("Download fail..."), std::string::npos) << run.err;
  EXPECT_EQ(FileText(downloads / "MTK14.EPO"), "last");
  // Data arrives under the .part name, so the earlier file stays whole during the download. The
  // unfinished part has to be gone after a cancel.
  EXPECT_FALSE(std::filesystem::exists(downloads / "MTK14.EPO.part"));
}

TEST_F(DeviceCliTest, WriteRefusedBySheetCheckLeavesTheTrackerAlone) {
  StartModule(Kv220Module());
  const auto file = dir_ / "bad.ini";
  // The key is given without a value, so the return phone number is empty and the check before
  // writing refuses it.
  std::ofstream(file) << "name = Van 9\nphone =\n";
  const CliRun write = Run({"device", "write", "--model", "kv220", "--device", pty_.terminalPath(), file.string()});
  EXPECT_EQ(write.exitCode, 1);
  EXPECT_NE(write.err.find("you must setup \"Return Phone Number \"."), std::string::npos) << write.err;
  // Compared with a fresh copy of the starting messages, so a partial write would show.
  EXPECT_EQ(module_->messages()[0], Kv220Module().messages[0]);
}

TEST_F(DeviceCliTest, SimPinIsAskedOnTheTerminal) {
  GsmModuleOptions options = Kv220Module();
  options.simPin = "2468";
  StartModule(options);
  // The PIN comes from standard input, followed by the line end that completes the answer.
  const CliRun read = Run({"device", "read", "--model", "kv220", "--device", pty_.terminalPath()}, "2468\n");
  ASSERT_EQ(read.exitCode, 0) << read.err;
  // The prompt is on standard error, so it does not get mixed into the configuration on standard
  // output.
  EXPECT_NE(read.err.find("SIM PIN code : "), std::string::npos);
  EXPECT_NE(read.err.find("SIM PIN is correct, please continue to setup.. "), std::string::npos);
  EXPECT_NE(read.out.find("sim_pin = 2468\n"), std::string::npos);
  EXPECT_TRUE(module_->simUnlocked());
}

TEST_F(DeviceCliTest, ScanAndReadFollowTheComDeviceSetting) {
  GsmModuleOptions options = Kv220Module();
  options.model = ModuleModel::kKv310;
  options.messages = {std::string("1,5,60,120,3,12,300,2,Dog,+8.00,9,60,1,0,20,"), std::string(""),
                      std::string(""), std::string("")};
  StartModule(options);
  // Gives the terminal a name that fits the pattern below with port 2 filled in. Ports 7 and 1
  // have no such file and are not found.
  pty_.LinkAs(dir_ / "COM2");
  Settings settings;
  settings.comDevice = (dir_ / "COM{port}").string();
  settings.kvPort = 7;
  ASSERT_TRUE(SaveSettings(settings));

  const CliRun scan = Run({"device", "scan"});
  EXPECT_EQ(scan.exitCode, 0) << scan.err;
  // The port from the settings is tried first, then the numbers from 1 upwards, and the scan ends
  // at the first tracker it finds.
  EXPECT_EQ(scan.out, "COM Port : 7 Not Find\nCOM Port : 1 Not Find\nCOM Port : 2 Find\n");

  // --port goes through the same pattern as the scan, so 2 leads to the linked terminal.
  const CliRun read = Run({"device", "read", "--model", "kv310", "--port", "2"});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  EXPECT_NE(read.out.find("name = Dog\n"), std::string::npos) << read.out;
  EXPECT_NE(read.out.find("firmware = KV-310 V2.07 (2012/05/21)\n"), std::string::npos);
}

TEST_F(DeviceCliTest, BadArgumentsAndMissingDevicesAreExplained) {
  // A missing or unknown subcommand exits with 2; a bad option, an unreadable file or an absent
  // device exits with 1. No module is started, so each message has to come about without a tracker
  // answering.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } const cases[] = {
      {{"device"}, 2, "usage:"},
      {{"device", "frobnicate"}, 2, "unknown subcommand 'frobnicate'"},
      {{"device", "read", "--device", "/dev/null"}, 1, "--model kv310 or --model kv220"},
      {{"device", "read", "--model", "kv999", "--port", "3"}, 1, "unknown model 'kv999'"},
      {{"device", "read", "--model", "kv310"}, 1, "either --port N or --device PATH"},
      {{"device", "read", "--model", "kv310", "--port", "100"}, 1, "from 1 to 99"},
      {{"device", "write", "--model", "kv310", "--port", "3", "/no/such.ini"}, 1, "cannot read configuration file"},
      {{"device", "read", "--model", "kv220", "--device", "/no/such/tty"}, 1, "NoKV-220/KV-310 found"},
      {{"device", "firmware", "--device", "/no/such/tty", "/no/such/fw.bin"}, 1,
       "cannot read /no/such/fw.bin: No such file or directory; nothing was sent to the tracker"},
  };
  for (const Case& c : cases) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back() << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args.back() << "\n" << run.err;
  }
}

}  // namespace
}  // namespace norvane::test
