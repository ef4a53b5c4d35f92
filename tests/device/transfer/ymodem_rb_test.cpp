// The sender against lrzsz's rb, a real receiver that shares no code with it,
// over a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "device/transfer/file_transfer_source.h"
#include "device/transfer/transfer_cancel.h"
#include "device/transfer/ymodem_block.h"
#include "device/transfer/ymodem_sender.h"
#include "tests/device/transfer/memory_source.h"
#include "tests/device/transfer/fd_byte_link.h"
#include "tests/device/transfer/rb_receiver.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace norvane::transfer {
namespace {

constexpr int kReceiverExitMs = 20000;
constexpr int kStartTimeoutMs = 30000;
// Stands in for the travel time of rb's answers (see FdByteLink).
constexpr int kLineDelayMs = 20;

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class YmodemRbTest : public ::testing::TestWithParam<size_t> {};

TEST_P(YmodemRbTest, ReceiverGetsTheFileByteIdentical) {
  const size_t size = GetParam();
  test::TempDir dir;
  const auto rxDir = dir.path() / "rx";
  std::filesystem::create_directory(rxDir);
  const auto firmware = dir.path() / "Fw" / "Main.BIN";
  std::filesystem::create_directory(firmware.parent_path());
  WriteAll(firmware, test::PatternBytes(size));

  test::PtyPair pty;
  test::RbReceiver rb(pty.terminalPath(), rxDir);
  test::FdByteLink link(pty.controller(), kLineDelayMs);

  // The product's pacing: rb discards its input right after each ACK, so a
  // sender that answers an ACK at once loses the start of the next block.
  FileTransferSource source(nullptr);
  ASSERT_TRUE(source.Open(firmware));
  YmodemSender sender(link);
  EXPECT_EQ(sender.Send(HeaderFileName(firmware.string()), source.size(), source, kStartTimeoutMs), kYmodemOk);
  EXPECT_EQ(rb.Wait(kReceiverExitMs), 0);
  EXPECT_EQ(ReadAll(rxDir / "main.bin"), test::PatternBytes(size));
}

INSTANTIATE_TEST_SUITE_P(Sizes, YmodemRbTest,
                         ::testing::Values(0, 1, 127, 128, 1023, 1024, 1025, 1500, 300 * 1024 + 77));

// Hands out the file and asks for Cancel once `cancelAfterReads` pieces have gone.
class CancellingSource : public test::MemorySource {
 public:
  CancellingSource(std::vector<uint8_t> bytes, TransferCancel& cancel, int cancelAfterReads)
      : MemorySource(std::move(bytes)), cancel_(cancel), readsLeft_(cancelAfterReads) {}
  int Read(uint8_t* buffer, int capacity) override {
    if (--readsLeft_ == 0) cancel_.Request();
    return MemorySource::Read(buffer, capacity);
  }

 private:
  TransferCancel& cancel_;
  int readsLeft_;
};

// A batch the sender gives up on ends the receiver at once: without the CANs
// rb would wait out its own time-outs for blocks that never come.
TEST(YmodemRbGiveUpTest, ReceiverStopsWhenTheSenderCancelsOrTheFileFails) {
  constexpr size_t kSize = 64 * 1024;
  struct Case {
    const char* label;
    bool cancel;  // else the file fails
    int expected;
  };
  for (const Case& c : {Case{"operator cancels", true, kYmodemCancelledBySender},
                        Case{"file cannot be read", false, kYmodemSourceFailed}}) {
    test::TempDir dir;
    test::PtyPair pty;
    test::RbReceiver rb(pty.terminalPath(), dir.path());
    test::FdByteLink link(pty.controller(), kLineDelayMs);
    TransferCancel cancel;
    CancellingSource cancelling(test::PatternBytes(kSize), cancel, 3);
    test::MemorySource failing(test::PatternBytes(kSize), 3 * 1024);
    YmodemSender sender(link);
    sender.SetCancel(&cancel);
    TransferSource& source = c.cancel ? static_cast<TransferSource&>(cancelling) : failing;

    EXPECT_EQ(sender.Send("fw.bin", kSize, source, kStartTimeoutMs), c.expected) << c.label;
    const int status = rb.Wait(kReceiverExitMs);
    EXPECT_NE(status, -1) << c.label << ": rb still waits for blocks";
    EXPECT_NE(status, 0) << c.label;
  }
}

}  // namespace
}  // namespace norvane::transfer
