/*
 * Pins down the bytes of YMODEM blocks and of the batch header, from check values and framing to
 * block size and file name. Each test gives fixed input to free functions and compares the result
 * with values worked out by hand, so the tests share no state and can run in any order.
 */
#include "device/transfer/ymodem_block.h"

#include <gtest/gtest.h>

#include <string>

namespace norvane::transfer {
namespace {

TEST(YmodemBlockTest, Crc16MatchesTheXmodemCheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x31C3);
  EXPECT_EQ(Crc16(nullptr, 0), 0);
}

TEST(YmodemBlockTest, SmallBlockIsPaddedAndChecksummed) {
  const uint8_t data[] = {1, 2, 3};
  const std::vector<uint8_t> block = FrameBlock(7, data, sizeof data, kSmallBlockBytes, false);
  ASSERT_EQ(block.size(), 3u + 128u + 1u);
  EXPECT_EQ(block[0], kSoh);
  EXPECT_EQ(block[1], 7);
  // The complement is 255 - 7 = 248. The data starts at index 3, so padding fills 6 to 130 (125
  // bytes) and the checksum, cut to 8 bits, follows at 131.
  EXPECT_EQ(block[2], 248);
  EXPECT_EQ(block[3], 1);
  EXPECT_EQ(block[5], 3);
  EXPECT_EQ(block[6], kPadByte);
  EXPECT_EQ(block[130], kPadByte);
  EXPECT_EQ(block[131], static_cast<uint8_t>(1 + 2 + 3 + 125 * kPadByte));
}

TEST(YmodemBlockTest, LargeBlockCarriesCrcHighByteFirst) {
  std::vector<uint8_t> data(kLargeBlockBytes, 0x55);
  const std::vector<uint8_t> block = FrameBlock(255, data.data(), data.size(), kLargeBlockBytes, true);
  ASSERT_EQ(block.size(), 3u + 1024u + 2u);
  EXPECT_EQ(block[0], kStx);
  EXPECT_EQ(block[1], 255);
  EXPECT_EQ(block[2], 0);
  const uint16_t crc = Crc16(data.data(), data.size());
  EXPECT_EQ(block[1027], crc >> 8);
  EXPECT_EQ(block[1028], crc & 0xFF);
}

// A large block is used only when it can be filled, so 1023 bytes already go in small ones; false
// rules out large blocks whatever remains.
TEST(YmodemBlockTest, BlockSizeFollowsWhatRemains) {
  EXPECT_EQ(BlockDataSize(1500, true), 1024);
  EXPECT_EQ(BlockDataSize(1024, true), 1024);
  EXPECT_EQ(BlockDataSize(1023, true), 128);
  EXPECT_EQ(BlockDataSize(1, true), 128);
  EXPECT_EQ(BlockDataSize(4096, false), 128);
}

TEST(YmodemBlockTest, HeaderNameKeepsOnlyTheLowerCasedFileName) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/home/op/Fw/Main.BIN", "main.bin"},
      {"C:\\Fw\\Main.BIN", "main.bin"},
      {"Main.BIN", "main.bin"},
      {"dir/ÄBC.bin", "Äbc.bin"},  // only A to Z change case
      {"folder/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HeaderFileName(c.path), c.name) << c.path;
}

TEST(YmodemBlockTest, HeaderHoldsNameNulSizeAndZeros) {
  const auto header = BuildHeaderData("main.bin", 1500);
  ASSERT_TRUE(header.has_value());
  ASSERT_EQ(header->size(), 128u);
  // The literal is split because "\01500" would be read as the octal escape \015 and "00". The
  // length 13 (8 + 1 + 4) is given since the string would otherwise end at the NUL.
  const std::string expected("main.bin\0" "1500", 13);
  EXPECT_EQ(std::string(header->begin(), header->begin() + 13), expected);
  for (size_t i = 13; i < header->size(); ++i) EXPECT_EQ((*header)[i], 0) << i;
}

TEST(YmodemBlockTest, HeaderThatDoesNotFitIsRefused) {
  // name + NUL + "1500" + NUL: 122 + 1 + 4 + 1 = 128 fits, one more does not.
  EXPECT_TRUE(BuildHeaderData(std::string(122, 'a'), 1500).has_value());
  // 123 + 1 + 4 + 1 = 129, one byte over the block.
  EXPECT_FALSE(BuildHeaderData(std::string(123, 'a'), 1500).has_value());
  EXPECT_FALSE(BuildHeaderData(std::string(200, 'a'), 0).has_value());
}

}  // namespace
}  // namespace norvane::transfer
