// The event-driven serial port: over a scripted line for settings, line events
// and purging, and over real pseudo-terminals for the AT exchange itself.
#include "serial/serial_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/pty_pair.h"
#include "tests/support/scripted_serial_line.h"
#include "tests/support/temp_dir.h"

namespace norvane::serial {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;
using test::ScriptedDevice;
using test::TempDir;

class RecordingSink : public SerialPortSink {
 public:
  void OnSerialByte(uint8_t byte, unsigned port) override {
    std::lock_guard lock(mutex_);
    bytes_ += static_cast<char>(byte);
    lastPort_ = port;
  }
  void OnSerialNotice(SerialNotice notice, unsigned port) override {
    std::lock_guard lock(mutex_);
    notices_.push_back(notice);
    lastPort_ = port;
  }
  std::string bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  std::vector<SerialNotice> notices() {
    std::lock_guard lock(mutex_);
    return notices_;
  }
  unsigned lastPort() {
    std::lock_guard lock(mutex_);
    return lastPort_;
  }

 private:
  std::mutex mutex_;
  std::string bytes_;
  std::vector<SerialNotice> notices_;
  unsigned lastPort_ = 0;
};

bool OpenAt(SerialPort& port, SerialPortSink* sink, unsigned number, uint32_t mask = kEventRxChar) {
  return port.OpenPort(sink, 512, number, 115200, 'N', 8, 1, mask);
}

TEST(SerialPortScripted, PassesLineSettingsThroughWithFlowControl) {
  auto device = ScriptedDevice::Create();
  SerialPort port(device->Opener());
  ASSERT_TRUE(port.OpenPort(nullptr, 512, 4, 9600, 'E', 7, 2, kEventRxChar));
  const LineSettings settings = device->settings();
  EXPECT_EQ(settings.baud, 9600u);
  EXPECT_EQ(settings.parity, 'E');
  EXPECT_EQ(settings.dataBits, 7);
  EXPECT_EQ(settings.stopBits, 2);
  EXPECT_TRUE(settings.xonXoff);
}

TEST(SerialPortScripted, RefusedSettingsGoToTheErrorHookAndThePortStaysOpen) {
  auto device = ScriptedDevice::Create();
  device->RefuseSettings(LineError::kInvalidSettings);
  device->On("at\r", "\r\nOK\r\n");
  SerialPort port(device->Opener());
  std::vector<std::string> calls;
  port.SetErrorHook([&](std::string_view call) { calls.emplace_back(call); });
  ASSERT_TRUE(OpenAt(port, nullptr, 4));
  EXPECT_EQ(calls, std::vector<std::string>{"tcsetattr()"});
  ASSERT_TRUE(port.StartEventThread());
  EXPECT_TRUE(port.SendAndWait("at\r", true, "OK", 5s));
}

TEST(SerialPortScripted, PortThatCannotBeOpenedGivesFalse) {
  auto device = ScriptedDevice::Create();
  device->RefuseOpen(LineError::kAccessDenied);
  SerialPort port(device->Opener());
  EXPECT_FALSE(OpenAt(port, nullptr, 4));
  EXPECT_FALSE(port.StartEventThread());
  EXPECT_FALSE(port.IsEventThreadRunning());
  EXPECT_FALSE(port.SendAndWait("at\r", true, "OK", std::chrono::milliseconds(50)));
}

TEST(SerialPortScripted, LineEventsReachTheSinkInTheFixedOrderAndOnlyWhenMasked) {
  auto device = ScriptedDevice::Create();
  RecordingSink sink;
  SerialPort port(device->Opener());
  ASSERT_TRUE(OpenAt(port, &sink, 12, kEventRxChar | kEventRing | kEventBreak | kEventCts | kEventRxFlag));
  ASSERT_TRUE(port.StartEventThread());
  device->Raise(kEventRing | kEventBreak | kEventError | kEventCts | kEventRxFlag);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (sink.notices().size() < 4 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(sink.notices(), (std::vector<SerialNotice>{SerialNotice::kCts, SerialNotice::kFlagChar,
                                                       SerialNotice::kBreak, SerialNotice::kRing}));
  EXPECT_EQ(sink.lastPort(), 12u);
}

TEST(SerialPortScripted, EveryWritePurgesBytesNotYetRead) {
  auto device = ScriptedDevice::Create();
  SerialPort port(device->Opener());
  // Without the received-byte event nothing reads the input, so it piles up.
  ASSERT_TRUE(OpenAt(port, nullptr, 4, kEventCts));
  ASSERT_TRUE(port.StartEventThread());
  device->Feed("stale bytes");
  const int purgesBefore = device->purges();
  ASSERT_TRUE(port.SendAndWait("at\r", false, "", 0s));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (device->written() != "at\r" && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(device->written(), "at\r");
  EXPECT_GT(device->purges(), purgesBefore);
  EXPECT_EQ(device->pendingInput(), 0u);
}

TEST(SerialPortScripted, RefusesAnOverlongExpectedReplyWithoutSending) {
  auto device = ScriptedDevice::Create();
  SerialPort port(device->Opener());
  ASSERT_TRUE(OpenAt(port, nullptr, 4));
  ASSERT_TRUE(port.StartEventThread());
  EXPECT_FALSE(port.SendAndWait("at\r", true, std::string(kExpectedReplyMaxChars + 1, 'x'), 1s));
  EXPECT_FALSE(port.SendAndWait(std::string(512, 'a'), false, "", 1s));  // no room in the write buffer
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(device->written(), "");
}

TEST(SerialPortScripted, MatchWorksAcrossSuccessiveWaitsOfDifferentLengths) {
  auto device = ScriptedDevice::Create();
  device->On("4\r", "xxra");           // no "ram": the window holds "ra" when the next wait begins
  device->On("at+cmgf=1\r", "\r\nOK\r\n");
  SerialPort port(device->Opener());
  ASSERT_TRUE(OpenAt(port, nullptr, 4));
  ASSERT_TRUE(port.StartEventThread());
  EXPECT_FALSE(port.SendAndWait("4\r", true, "ram", 300ms));
  EXPECT_TRUE(port.SendAndWait("at+cmgf=1\r", true, "OK", 5s));
}

TEST(SerialPortScripted, PartOfAnEarlierReplyNeverCompletesTheNextMatch) {
  auto device = ScriptedDevice::Create();
  device->On("at\r", "\r\nO");       // cut short: the wait for "OK" times out
  device->On("at+gsn\r", "K\r\n");   // only with the old "O" would this make "OK"
  device->On("at+cpin?\r", "\r\nOK\r\n");
  SerialPort port(device->Opener());
  ASSERT_TRUE(OpenAt(port, nullptr, 4));
  ASSERT_TRUE(port.StartEventThread());
  EXPECT_FALSE(port.SendAndWait("at\r", true, "OK", 300ms));
  EXPECT_FALSE(port.SendAndWait("at+gsn\r", true, "OK", 300ms));
  EXPECT_TRUE(port.SendAndWait("at+cpin?\r", true, "OK", 5s));
}

TEST(SerialPortScripted, TimeOutKeepsPumpingTheCallersLoop) {
  auto device = ScriptedDevice::Create();
  SerialPort port(device->Opener());
  ASSERT_TRUE(OpenAt(port, nullptr, 4));
  ASSERT_TRUE(port.StartEventThread());
  int pumps = 0;
  port.SetWaitPump([&] {
    ++pumps;
    return true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port.SendAndWait("at\r", true, "OK", 300ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_GE(pumps, 5);  // the window kept repainting while it waited
}

TEST(SerialPortScripted, QuitDuringTheWaitEndsItWithFalse) {
  auto device = ScriptedDevice::Create();
  SerialPort port(device->Opener());
  ASSERT_TRUE(OpenAt(port, nullptr, 4));
  ASSERT_TRUE(port.StartEventThread());
  int pumps = 0;
  port.SetWaitPump([&] { return ++pumps < 3; });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port.SendAndWait("at\r", true, "OK", 30s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(pumps, 3);
}

TEST(SerialPortScripted, ReopeningStopsTheEventThreadFirst) {
  auto device = ScriptedDevice::Create();
  device->On("at\r", "OK");
  SerialPort port(device->Opener());
  ASSERT_TRUE(OpenAt(port, nullptr, 4));
  ASSERT_TRUE(port.StartEventThread());
  ASSERT_TRUE(OpenAt(port, nullptr, 5));
  EXPECT_FALSE(port.IsEventThreadRunning());
  ASSERT_TRUE(port.StartEventThread());
  EXPECT_TRUE(port.SendAndWait("at\r", true, "OK", 5s));
  EXPECT_EQ(device->opens(), 2);
}

// A module on the controller side of a pty: reads one command, answers it
// with an echo and the reply, split into pieces.
class PtyModule {
 public:
  PtyModule(PtyPair& pty, std::string reply, std::chrono::milliseconds delay = 0ms)
      : thread_([&pty, reply = std::move(reply), delay] {
          const std::string command = pty.ReadController(10s);
          if (command.empty()) return;
          std::this_thread::sleep_for(delay);
          pty.WriteController(command);
          for (size_t i = 0; i < reply.size(); i += 2) {
            pty.WriteController(reply.substr(i, 2));
            std::this_thread::sleep_for(2ms);
          }
        }) {}
  ~PtyModule() { thread_.join(); }

 private:
  std::thread thread_;
};

class SerialPortPty : public ::testing::Test {
 protected:
  SerialPort MakePort() { return SerialPort(TermiosLineOpener((dir_.path() / "COM{port}").string())); }
  TempDir dir_;
  PtyPair pty_;
};

TEST_F(SerialPortPty, ReplyInPiecesAmongOtherTextIsFound) {
  pty_.LinkAs(dir_ / "COM3");
  RecordingSink sink;
  SerialPort port = MakePort();
  ASSERT_TRUE(OpenAt(port, &sink, 3));
  ASSERT_TRUE(port.StartEventThread());
  {
    PtyModule module(pty_, "\r\n+CMGF: 1\r\n\r\nOK\r\n");
    EXPECT_TRUE(port.SendAndWait("at+cmgf=1\r", true, "OK", 10s));
  }
  // Every byte up to the match reached the owner before the wait returned.
  EXPECT_NE(sink.bytes().find("at+cmgf=1\r\r\n+CMGF: 1\r\n\r\nOK"), std::string::npos);
  EXPECT_EQ(sink.lastPort(), 3u);
}

TEST_F(SerialPortPty, PortNinesAndTensOpenByTheSameRule) {
  pty_.LinkAs(dir_ / "COM9");
  PtyPair other;
  other.LinkAs(dir_ / "COM10");
  SerialPort nine = MakePort();
  SerialPort ten = MakePort();
  EXPECT_TRUE(OpenAt(nine, nullptr, 9));
  EXPECT_TRUE(OpenAt(ten, nullptr, 10));
  SerialPort outside = MakePort();
  EXPECT_FALSE(OpenAt(outside, nullptr, 0));
  EXPECT_FALSE(OpenAt(outside, nullptr, 100));
  EXPECT_FALSE(OpenAt(outside, nullptr, 11));  // no such device
}

TEST_F(SerialPortPty, BusyPortCannotBeOpenedTwice) {
  pty_.LinkAs(dir_ / "COM4");
  SerialPort first = MakePort();
  SerialPort second = MakePort();
  ASSERT_TRUE(OpenAt(first, nullptr, 4));
  EXPECT_FALSE(OpenAt(second, nullptr, 4));
}

TEST_F(SerialPortPty, LateReplyMissesTheTimeOut) {
  pty_.LinkAs(dir_ / "COM4");
  SerialPort port = MakePort();
  ASSERT_TRUE(OpenAt(port, nullptr, 4));
  ASSERT_TRUE(port.StartEventThread());
  PtyModule module(pty_, "\r\nOK\r\n", 800ms);
  EXPECT_FALSE(port.SendAndWait("at\r", true, "OK", 300ms));
}

TEST_F(SerialPortPty, UnpluggedMidDialogueEndsByTimeOutWithoutSpinning) {
  pty_.LinkAs(dir_ / "COM4");
  SerialPort port = MakePort();
  std::atomic<int> errors{0};
  port.SetErrorHook([&](std::string_view) { ++errors; });
  ASSERT_TRUE(OpenAt(port, nullptr, 4));
  ASSERT_TRUE(port.StartEventThread());
  pty_.Unplug();
  EXPECT_FALSE(port.SendAndWait("at\r", true, "OK", 300ms));
  EXPECT_FALSE(port.SendAndWait("at\r", true, "OK", 300ms));
  EXPECT_GE(errors.load(), 1);
  EXPECT_LT(errors.load(), 10);  // reported, not repeated in a busy loop
}

}  // namespace
}  // namespace norvane::serial
