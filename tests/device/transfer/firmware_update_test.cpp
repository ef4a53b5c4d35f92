// The whole firmware update against a simulated loader on a pseudo-terminal,
// through the real serial port classes.
#include "device/transfer/firmware_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "device/transfer/ymodem_block.h"
#include "serial/termios_line.h"
#include "tests/device/transfer/loader_simulator.h"
#include "tests/support/gsm_module_simulator.h"
#include "tests/device/transfer/memory_source.h"
#include "tests/device/transfer/recording_notices.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace norvane::transfer {
namespace {

constexpr unsigned kPort = 4;

FirmwareTimings FastTimings() {
  FirmwareTimings t;
  t.afterLoaderMs = 0;
  t.afterTransferMs = 0;
  t.afterRestartMs = 0;
  t.sourcePauseMs = 1;
  t.restartReplyMs = 4000;
  t.ymodem.ackMs = 1000;
  return t;
}

class FirmwareUpdateTest : public ::testing::Test {
 protected:
  FirmwareUpdateTest() : firmware_(dir_.path() / "Fw" / "Main.BIN") {
    std::filesystem::create_directory(firmware_.parent_path());
    WriteFirmware(test::PatternBytes(5000));
  }

  void WriteFirmware(const std::vector<uint8_t>& bytes) {
    std::ofstream out(firmware_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  serial::LineOpener Opener() const {
    const std::string path = pty_.terminalPath();
    return [path](unsigned port) {
      EXPECT_EQ(port, kPort);
      return serial::OpenTermiosLine(path);
    };
  }

  // The update must let go of the port whatever happened.
  void ExpectPortReleased() const { EXPECT_NE(serial::OpenTermiosLine(pty_.terminalPath()).line, nullptr); }

  test::TempDir dir_;
  std::filesystem::path firmware_;
  test::PtyPair pty_;
  test::RecordingNotices notices_;
};

TEST_F(FirmwareUpdateTest, LoaderReceivesTheFileAndIsRestarted) {
  test::LoaderSimulator loader(pty_);
  loader.Start();
  FirmwareUpdate update(Opener(), notices_, FastTimings());

  ASSERT_TRUE(update.Run(firmware_, kPort));
  loader.Join();
  EXPECT_EQ(loader.receiver().FileData(), test::PatternBytes(5000));
  const std::vector<uint8_t>& header = loader.receiver().packets().front().data;
  EXPECT_EQ(std::string(header.begin(), header.begin() + 13), std::string("main.bin\0" "5000", 13));
  EXPECT_TRUE(loader.restartRequested());
  EXPECT_EQ(notices_.messages, std::vector<std::string>{"Update Main.BIN firmware OK !"});
  EXPECT_EQ(notices_.percents.front(), 0);
  EXPECT_EQ(notices_.percents.back(), 100);
  EXPECT_EQ(notices_.progressTexts.back(), "    5000 bytes of 5000 - 100%\r");
  ExpectPortReleased();
}

TEST_F(FirmwareUpdateTest, ReceiverThatAsksOnceDuringTheLoadersPauseGetsTheFile) {
  test::LoaderSimulator loader(pty_);
  loader.AskOnceAfter(500);  // well inside the pause below
  loader.Start();
  FirmwareTimings timings = FastTimings();
  timings.afterLoaderMs = 1500;
  // A lost request fails the update here instead of waiting for a repeat that never comes.
  timings.startTimeoutMs = 3000;
  timings.ymodem.startMinimumMs = 3000;
  FirmwareUpdate update(Opener(), notices_, timings);

  ASSERT_TRUE(update.Run(firmware_, kPort));
  loader.Join();
  EXPECT_EQ(loader.receiver().FileData(), test::PatternBytes(5000));
  EXPECT_TRUE(loader.restartRequested());
}

// Another opener takes the port the moment the loader's request port lets
// go of it, and holds it for a while: within the loader's pause the update
// waits for it; past the pause it gives up and says the update failed.
TEST_F(FirmwareUpdateTest, PortHeldByAnotherOpenerAfterTheLoaderAnswered) {
  const struct {
    const char* label;
    int holdMs;
    bool updated;
  } cases[] = {
      {"let go of within the pause", 200, true},
      {"held past the pause", 2500, false},
  };
  for (const auto& c : cases) {
    test::PtyPair pty;
    test::LoaderSimulator loader(pty);
    loader.Start();
    std::thread holder;
    int opens = 0;
    const std::string path = pty.terminalPath();
    // The third open is the transfer's (after the model check's and the
    // loader request's): the holder's open comes first.
    serial::LineOpener opener = [&](unsigned) {
      if (++opens == 3) {
        auto held = std::make_shared<serial::OpenedLine>(serial::OpenTermiosLine(path));
        EXPECT_NE(held->line, nullptr) << c.label;
        holder = std::thread([held, ms = c.holdMs] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
      }
      return serial::OpenTermiosLine(path);
    };
    FirmwareTimings timings = FastTimings();
    timings.afterLoaderMs = 1000;
    test::RecordingNotices notices;
    FirmwareUpdate update(opener, notices, timings);

    EXPECT_EQ(update.Run(firmware_, kPort), c.updated) << c.label;
    holder.join();
    loader.Stop();
    if (c.updated) {
      EXPECT_EQ(loader.receiver().FileData(), test::PatternBytes(5000)) << c.label;
    } else {
      EXPECT_EQ(notices.messages, std::vector<std::string>{kFirmwareFailedMessage}) << c.label;
      EXPECT_EQ(notices.statuses, std::vector<std::string>{kLoaderWaitingAdvice}) << c.label;
      EXPECT_TRUE(loader.receiver().packets().empty()) << c.label;
    }
  }
}

// Only a tracker that names itself a KV-310 gets the loader request; one that
// does not answer at all (its loader left waiting by a failed update) gets
// it only when the operator says to send anyway.
TEST_F(FirmwareUpdateTest, ModelCheckComesBeforeTheLoaderRequest) {
  FirmwareTimings timings = FastTimings();
  timings.modelReplyMs = 300;
  {
    test::GsmModuleSimulator kv220(pty_, test::GsmModuleOptions{});
    test::RecordingNotices notices;
    FirmwareUpdate update(Opener(), notices, timings);
    update.SetSendToSilentTracker([] { return true; });  // not asked: the module answered
    EXPECT_FALSE(update.Run(firmware_, kPort));
    EXPECT_EQ(notices.messages, std::vector<std::string>{kWrongModelMessage});
    EXPECT_EQ(notices.statuses, std::vector<std::string>{kNothingSentToTrackerAdvice});
    for (const std::string& command : kv220.commands()) EXPECT_NE(command, "1") << "the loader was asked";
  }
  for (const bool sendAnyway : {false, true}) {
    test::LoaderSimulator loader(pty_);
    loader.LoaderAlreadyWaiting();
    loader.Start();
    test::RecordingNotices notices;
    FirmwareUpdate update(Opener(), notices, timings);
    int asked = 0;
    update.SetSendToSilentTracker([&] {
      ++asked;
      return sendAnyway;
    });
    EXPECT_EQ(update.Run(firmware_, kPort), sendAnyway);
    EXPECT_EQ(asked, 1);
    loader.Stop();
    if (sendAnyway) {
      EXPECT_EQ(loader.receiver().FileData(), test::PatternBytes(5000));
    } else {
      EXPECT_EQ(notices.messages, std::vector<std::string>{kNoKv310Message});
      EXPECT_EQ(notices.statuses, std::vector<std::string>{kSilentTrackerAdvice});
      EXPECT_TRUE(loader.receiver().packets().empty());
    }
    ExpectPortReleased();
  }
}

TEST_F(FirmwareUpdateTest, SilentLoaderMeansThePortIsBusy) {
  test::LoaderSimulator loader(pty_, false);
  loader.Start();
  FirmwareTimings timings = FastTimings();
  timings.loaderReplyMs = 300;
  FirmwareUpdate update(Opener(), notices_, timings);

  EXPECT_FALSE(update.Run(firmware_, kPort));
  EXPECT_EQ(notices_.messages, std::vector<std::string>{kPortBusyMessage});
  EXPECT_EQ(notices_.statuses, std::vector<std::string>{kNothingSentAdvice});
  ExpectPortReleased();
}

TEST_F(FirmwareUpdateTest, PortThatCannotBeOpenedIsReportedBusy) {
  FirmwareUpdate update([](unsigned) { return serial::OpenTermiosLine("/dev/norvane-no-such-port"); }, notices_,
                        FastTimings());
  EXPECT_FALSE(update.Run(firmware_, kPort));
  EXPECT_EQ(notices_.messages, std::vector<std::string>{kPortBusyMessage});
  EXPECT_EQ(notices_.statuses, std::vector<std::string>{kPortUnavailableAdvice});
}

TEST_F(FirmwareUpdateTest, UnusableFileFailsAfterTheLoaderRequest) {
  for (const std::filesystem::path& file : {std::filesystem::path(), dir_.path() / "missing.bin"}) {
    test::LoaderSimulator loader(pty_);
    loader.Start();
    test::RecordingNotices notices;
    FirmwareUpdate update(Opener(), notices, FastTimings());
    EXPECT_FALSE(update.Run(file, kPort)) << file;
    EXPECT_EQ(notices.messages, std::vector<std::string>{kFirmwareFailedMessage}) << file;
    EXPECT_EQ(notices.statuses, std::vector<std::string>{kFileUnreadableAdvice}) << file;
    loader.Stop();
    EXPECT_TRUE(loader.receiver().packets().empty());
    ExpectPortReleased();
  }
}

TEST_F(FirmwareUpdateTest, CancelFromTheLoaderFails) {
  test::LoaderSimulator loader(pty_);
  loader.receiver().FaultAt(2, test::ReceiverFault::kCancelTwice);
  loader.Start();
  FirmwareUpdate update(Opener(), notices_, FastTimings());

  EXPECT_FALSE(update.Run(firmware_, kPort));
  EXPECT_EQ(notices_.messages, std::vector<std::string>{kFirmwareFailedMessage});
  EXPECT_EQ(notices_.statuses, std::vector<std::string>{kLoaderWaitingAdvice});
  loader.Stop();
  EXPECT_FALSE(loader.restartRequested());
  ExpectPortReleased();
}

// Records notices and cuts the firmware file short after the first piece went out.
class ShrinkingNotices : public test::RecordingNotices {
 public:
  explicit ShrinkingNotices(std::filesystem::path file) : file_(std::move(file)) {}
  void Progress(const transfer::TransferProgress& progress, const std::string& text) override {
    RecordingNotices::Progress(progress, text);
    if (progress.Percent() > 0 && !shrunk_) {
      std::filesystem::resize_file(file_, 1500);
      shrunk_ = true;
    }
  }

 private:
  std::filesystem::path file_;
  bool shrunk_ = false;
};

TEST_F(FirmwareUpdateTest, FileThatShrinksDuringTheTransferFails) {
  test::LoaderSimulator loader(pty_);
  loader.Start();
  ShrinkingNotices notices(firmware_);
  FirmwareUpdate update(Opener(), notices, FastTimings());

  EXPECT_FALSE(update.Run(firmware_, kPort));
  EXPECT_EQ(notices.messages, std::vector<std::string>{kFirmwareFailedMessage});
  EXPECT_EQ(notices.statuses, std::vector<std::string>{kFileUnreadableAdvice});
  loader.Stop();
  for (const auto& packet : loader.receiver().packets()) EXPECT_NE(packet.type, kEot) << "never announced complete";
  ExpectPortReleased();
}

// Records notices and asks for Cancel once the transfer has reached `percent`.
class CancellingNotices : public test::RecordingNotices {
 public:
  CancellingNotices(TransferCancel& cancel, int percent) : cancel_(cancel), percent_(percent) {}
  void Progress(const TransferProgress& progress, const std::string& text) override {
    RecordingNotices::Progress(progress, text);
    if (progress.Percent() >= percent_) cancel_.Request();
  }

 private:
  TransferCancel& cancel_;
  int percent_;
};

// Cancel before the loader is asked leaves the tracker as it was; Cancel in
// the middle of the file ends the batch with CAN and leaves the loader
// waiting for another try; neither restarts the tracker.
TEST_F(FirmwareUpdateTest, CancelStopsAtTheNextSafePointAndSaysWhatTheTrackerCanDo) {
  const struct {
    const char* label;
    bool cancelAtOnce;
    const char* advice;
    bool loaderAsked;
  } cases[] = {
      {"before anything was sent", true, kNothingSentToTrackerAdvice, false},
      {"in the middle of the file", false, kLoaderWaitingAdvice, true},
  };
  for (const auto& c : cases) {
    test::PtyPair pty;
    test::LoaderSimulator loader(pty);
    loader.Start();
    TransferCancel cancel;
    if (c.cancelAtOnce) cancel.Request();
    CancellingNotices notices(cancel, 10);
    const std::string path = pty.terminalPath();
    FirmwareUpdate update([path](unsigned) { return serial::OpenTermiosLine(path); }, notices, FastTimings());
    update.SetCancel(&cancel);

    EXPECT_FALSE(update.Run(firmware_, kPort)) << c.label;
    EXPECT_EQ(notices.messages, std::vector<std::string>{kFirmwareCancelledMessage}) << c.label;
    EXPECT_EQ(notices.statuses, std::vector<std::string>{c.advice}) << c.label;
    loader.Stop();
    const auto& packets = loader.receiver().packets();
    EXPECT_EQ(!packets.empty(), c.loaderAsked) << c.label;
    if (c.loaderAsked) {
      EXPECT_EQ(packets.back().type, kCan) << c.label << ": the batch is ended, not left hanging";
      EXPECT_LT(loader.receiver().FileData().size(), 5000u) << c.label;
    }
    EXPECT_FALSE(loader.restartRequested()) << c.label;
    EXPECT_NE(serial::OpenTermiosLine(path).line, nullptr) << c.label;
  }
}

// The progress carries what the operator reads beside the bar.
TEST_F(FirmwareUpdateTest, ProgressTellsBytesRateAndTimeLeft) {
  WriteFirmware(test::PatternBytes(20000));
  test::LoaderSimulator loader(pty_);
  loader.Start();
  FirmwareTimings timings = FastTimings();
  timings.sourcePauseMs = 20;  // a measurable rate on any machine
  FirmwareUpdate update(Opener(), notices_, timings);

  ASSERT_TRUE(update.Run(firmware_, kPort));
  loader.Join();
  const TransferProgress& last = notices_.progresses.back();
  EXPECT_EQ(last.bytesDone, 20000u);
  EXPECT_EQ(last.bytesTotal, 20000u);
  EXPECT_GT(last.bytesPerSecond, 0);
  EXPECT_EQ(last.secondsLeft, 0);
  // The first piece alone tells no rate yet; every later one does.
  EXPECT_EQ(notices_.progresses[1].bytesPerSecond, 0);
  for (size_t i = 2; i < notices_.progresses.size(); ++i) EXPECT_GT(notices_.progresses[i].bytesPerSecond, 0) << i;
}

}  // namespace
}  // namespace norvane::transfer
