// The name, size and SHA-256 shown before a firmware file is sent.
#include "device/transfer/firmware_file_facts.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace norvane::transfer {
namespace {

// Runs the reader over an empty file, a very short one and a long one, comparing each with its
// known digest.
TEST(FirmwareFileFacts, NameSizeAndSha256OfTheWholeFile) {
  test::TempDir dir;
  const struct {
    const char* label;
    std::string content;
    const char* sha256;
  } cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // More than one read chunk, so every chunk counts.
      {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    const auto file = dir.path() / "Fw" / "Main.BIN";
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the reader opens it. Truncating clears the previous case's content, as all cases
    // share one path.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
    std::string error;
    const std::optional<FirmwareFileFacts> facts = ReadFirmwareFileFacts(file, error);
    ASSERT_TRUE(facts) << c.label << ": " << error;
    // Just the last path component, with its upper and lower case kept.
    EXPECT_EQ(facts->name, "Main.BIN") << c.label;
    EXPECT_EQ(facts->size, c.content.size()) << c.label;
    EXPECT_EQ(facts->sha256, c.sha256) << c.label;
  }
}

TEST(FirmwareFileFacts, UnreadableFileSaysWhy) {
  std::string error;
  EXPECT_FALSE(ReadFirmwareFileFacts("/no/such/firmware.bin", error));
  // rfind from position 0 matches only at the start, so the prefix is fixed and the system's
  // reason after it may vary.
  EXPECT_EQ(error.rfind("cannot read /no/such/firmware.bin: ", 0), 0u) << error;
}

TEST(FirmwareFileFacts, ConfirmationNamesTheFileItsSizeHashAndPort) {
  const FirmwareFileFacts facts{"kv310_v208.bin", 262144, std::string(64, 'f')};
  EXPECT_EQ(FirmwareConfirmationText(facts, "COM4 (/dev/ttyUSB3)"),
            "Send kv310_v208.bin (262,144 bytes, SHA-256 " + std::string(64, 'f') + ") to the tracker on COM4 (/dev/ttyUSB3)?");
  // 999 is the largest size without a thousands separator; the opening bracket in the pattern
  // rules out anything before the digits.
  EXPECT_NE(FirmwareConfirmationText({"a.bin", 999, "0"}, "COM1").find("(999 bytes,"), std::string::npos);
}

}  // namespace
}  // namespace norvane::transfer
