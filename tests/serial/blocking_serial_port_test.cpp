// The blocking port over real pseudo-terminals reached through "COMn" links.
#include "serial/blocking_serial_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "serial/port_device_path.h"
#include "serial/termios_line.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace norvane::serial {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;
using test::TempDir;

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class BlockingSerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override { pty_.LinkAs(dir_ / "COM7"); }
  std::string Template() const { return (dir_.path() / "COM{port}").string(); }

  TempDir dir_;
  PtyPair pty_;
};

TEST_F(BlockingSerialPortTest, OpenMapsResultCodes) {
  BlockingSerialPort port(Template());
  EXPECT_EQ(port.Open(8), kPortNoSuchPort);       // no such link
  EXPECT_EQ(port.Open(1000), kPortNoSuchPort);    // above 999
  EXPECT_EQ(port.Open(0), kPortNoSuchPort);
  ASSERT_EQ(port.Open(7), kPortOk);
  BlockingSerialPort second(Template());
  EXPECT_EQ(second.Open(7), kPortAccessDenied);   // not shared
  port.Close();
  EXPECT_EQ(second.Open(7), kPortOk);              // free again after Close
}

// Whatever the port was left with by its last user (the text port of the
// loader request runs software flow control), the blocking port's line is a
// clean 8N1 raw line: an XOFF byte in a firmware block must not stop it.
TEST_F(BlockingSerialPortTest, ConfigureSetsACleanRawLineWhateverCameBefore) {
  const struct {
    const char* label;
    LineSettings before;
  } cases[] = {
      {"text port with flow control", {115200, 'N', 8, 1, true}},
      {"9600 baud with flow control", {9600, 'N', 8, 1, true}},
  };
  for (const auto& c : cases) {
    {
      OpenedLine earlier = OpenTermiosLine(pty_.terminalPath());
      ASSERT_NE(earlier.line, nullptr) << c.label;
      std::string failedCall;
      ASSERT_EQ(earlier.line->Configure(c.before, failedCall), LineError::kNone) << c.label;
    }
    BlockingSerialPort port(Template());
    ASSERT_EQ(port.Open(7), kPortOk) << c.label;
    ASSERT_EQ(port.Configure(115200), kPortOk) << c.label;

    const int fd = ::open(pty_.terminalPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << c.label;
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0) << c.label;
    ::close(fd);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY), 0u) << c.label;
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8)) << c.label;
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << c.label;
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200)) << c.label;
  }
}

// Configure lets what was written go out before it clears the line: only
// what came in before is stale.
TEST_F(BlockingSerialPortTest, ConfigureKeepsWrittenOutputAndDropsStaleInput) {
  BlockingSerialPort port(Template());
  ASSERT_EQ(port.Open(7), kPortOk);
  ASSERT_EQ(port.Configure(115200), kPortOk);
  ASSERT_TRUE(pty_.WriteController("stale"));
  const std::string request = "1\r";
  ASSERT_EQ(port.Write(Bytes(request), 1000), static_cast<int>(request.size()));
  ASSERT_EQ(port.Configure(115200), kPortOk);

  EXPECT_EQ(pty_.ReadController(2s), request);
  uint8_t got[8] = {};
  EXPECT_EQ(port.Read(got, 200), 0);
}

TEST_F(BlockingSerialPortTest, WritesAndReadsBytesUnchanged) {
  BlockingSerialPort port(Template());
  ASSERT_EQ(port.Open(7), kPortOk);
  ASSERT_EQ(port.Configure(115200), kPortOk);
  const std::string block = std::string("\x01\x00\xff", 3) + "\r\n\x1a";
  EXPECT_EQ(port.Write(Bytes(block), 1000), static_cast<int>(block.size()));
  EXPECT_EQ(pty_.ReadController(2s), block);

  ASSERT_TRUE(pty_.WriteController("\x06"));
  uint8_t got[8] = {};
  EXPECT_EQ(port.Read(got, 2000), 1);
  EXPECT_EQ(got[0], 0x06);
}

TEST_F(BlockingSerialPortTest, ReadOnAnIdlePortReturnsZeroAfterItsTimeout) {
  BlockingSerialPort port(Template());
  ASSERT_EQ(port.Open(7), kPortOk);
  ASSERT_EQ(port.Configure(115200), kPortOk);
  uint8_t got[8];
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.Read(got, 100), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 100ms);
  EXPECT_LT(took, 2s);  // generous: a loaded machine, but no blocking read
}

TEST_F(BlockingSerialPortTest, UnpluggedDeviceFailsReadsAndWrites) {
  BlockingSerialPort port(Template());
  ASSERT_EQ(port.Open(7), kPortOk);
  ASSERT_EQ(port.Configure(115200), kPortOk);
  pty_.Unplug();
  uint8_t got[8];
  EXPECT_EQ(port.Read(got, 500), kPortReadFailed);
  EXPECT_EQ(port.Write(Bytes("x"), 500), kPortWriteFailed);
}

TEST_F(BlockingSerialPortTest, ClosedPortFailsEveryOperation) {
  BlockingSerialPort port(Template());
  uint8_t got[1];
  EXPECT_EQ(port.Configure(115200), kPortSystemError);
  EXPECT_EQ(port.Read(got, 10), kPortReadFailed);
  EXPECT_EQ(port.Write(Bytes("x"), 10), kPortWriteFailed);
}

// The real line, counting the calls that try to move bytes.
class CountingLine : public SerialLine {
 public:
  CountingLine(std::unique_ptr<SerialLine> inner, int& tries) : inner_(std::move(inner)), tries_(tries) {}
  LineError Configure(const LineSettings& settings, std::string& failedCall) override {
    return inner_->Configure(settings, failedCall);
  }
  long Read(std::span<uint8_t> buffer) override {
    ++tries_;
    return inner_->Read(buffer);
  }
  long Write(std::span<const uint8_t> bytes) override {
    ++tries_;
    return inner_->Write(bytes);
  }
  size_t BytesWaiting() override { return inner_->BytesWaiting(); }
  void Purge() override { inner_->Purge(); }
  void FlushAndPurge(int timeoutMs) override { inner_->FlushAndPurge(timeoutMs); }
  uint32_t Wait(uint32_t mask, int timeoutMs, bool forWrite) override { return inner_->Wait(mask, timeoutMs, forWrite); }
  void Wake() override { inner_->Wake(); }

 private:
  std::unique_ptr<SerialLine> inner_;
  int& tries_;
};

// A read or write that cannot move anything yet sleeps on the line until the
// device acts, and then tries once more: it neither polls the line over and
// over nor misses the device going away.
TEST_F(BlockingSerialPortTest, CallThatMustWaitTriesAgainOnlyWhenTheDeviceActs) {
  enum class Device { kAnswers, kReadsItsInput, kIsUnplugged };
  struct Case {
    const char* label;
    bool write;
    Device device;
    int result;
  } const cases[] = {
      {"read, answered later", false, Device::kAnswers, 1},
      {"read, unplugged meanwhile", false, Device::kIsUnplugged, kPortReadFailed},
      {"write to a full line, drained later", true, Device::kReadsItsInput, 1},
      {"write to a full line, unplugged meanwhile", true, Device::kIsUnplugged, kPortWriteFailed},
  };
  // Long enough for a polling port to try many times, far below the calls' time-out.
  constexpr auto kDeviceDelay = 300ms;
  constexpr int kCallTimeoutMs = 20000;
  for (const Case& c : cases) {
    PtyPair pty;
    int tries = 0;
    OpenedLine opened = OpenTermiosLine(pty.terminalPath());
    ASSERT_NE(opened.line, nullptr) << c.label;
    BlockingSerialPort port(std::make_unique<CountingLine>(std::move(opened.line), tries));
    ASSERT_EQ(port.Configure(115200), kPortOk) << c.label;
    if (c.write) {
      // Full once no room has come for a while: the kernel moves written
      // bytes on to the other side a moment after it took them.
      const std::string chunk(4096, 'x');
      while (port.Write(Bytes(chunk), 100) > 0) {
      }
    }
    tries = 0;

    std::thread device([&] {
      std::this_thread::sleep_for(kDeviceDelay);
      switch (c.device) {
        case Device::kAnswers: pty.WriteController("\x06"); break;
        case Device::kReadsItsInput: pty.ReadController(2s); break;
        case Device::kIsUnplugged: pty.Unplug(); break;
      }
    });
    uint8_t got[1] = {};
    const int result = c.write ? port.Write(Bytes("y"), kCallTimeoutMs) : port.Read(got, kCallTimeoutMs);
    device.join();
    EXPECT_EQ(result, c.result) << c.label;
    // One try before the wait and one after it; a second wait at most, should
    // the device's first act not yet make room for the byte.
    EXPECT_LE(tries, 3) << c.label;
  }
}

TEST(PortDevicePath, FillsPortAndIndexByOneRuleForEveryNumber) {
  struct Case {
    const char* templ;
    unsigned port;
    const char* path;
  } const cases[] = {
      {"/dev/ttyUSB{index}", 1, "/dev/ttyUSB0"},   {"/dev/ttyUSB{index}", 9, "/dev/ttyUSB8"},
      {"/dev/ttyUSB{index}", 10, "/dev/ttyUSB9"},  {"/dev/ttyUSB{index}", 99, "/dev/ttyUSB98"},
      {"/ports/COM{port}", 9, "/ports/COM9"},      {"/ports/COM{port}", 10, "/ports/COM10"},
      {"/x/{port}-{index}-{port}", 3, "/x/3-2-3"}, {"/dev/ttyACM0", 42, "/dev/ttyACM0"},
  };
  for (const Case& c : cases) EXPECT_EQ(PortDevicePath(c.templ, c.port), c.path) << c.templ << " " << c.port;
}

}  // namespace
}  // namespace norvane::serial
