// The sender against lrzsz's rb, a real receiver that shares no code with it,
// over a pseudo-terminal pair.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "device/transfer/file_transfer_source.h"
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

}  // namespace
}  // namespace norvane::transfer
