// The alarm sound made at build time is a WAV that QSoundEffect plays:
// uncompressed PCM, with about a second of sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Copies four bytes in the host's own order, so the result is the file's little-endian number on a
// little-endian host. The caller must make sure that at + 4 lies within `bytes`.
uint32_t Le32(const std::vector<char>& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

uint16_t Le16(const std::vector<char>& bytes, size_t at) {
  uint16_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

TEST(AlarmSoundTest, IsAPcmWaveOfAboutASecond) {
  std::ifstream file(NORVANE_ALARM_SOUND, std::ios::binary);
  ASSERT_TRUE(file) << NORVANE_ALARM_SOUND;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Every fixed offset read below lies within these 44 bytes, so a shorter file has to stop the
  // test here.
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  // The RIFF size leaves out the tag and the size field itself, 4 + 4 bytes.
  EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(std::string(bytes.data() + 8, 8), "WAVEfmt ");
  EXPECT_EQ(Le16(bytes, 20), 1) << "PCM";
  const uint16_t channels = Le16(bytes, 22);
  const uint32_t rate = Le32(bytes, 24);
  const uint16_t bits = Le16(bytes, 34);
  ASSERT_EQ(std::string(bytes.data() + 36, 4), "data");
  // The divisor is bytes per second: 44100 Hz, one channel and 16 bits give 88200, so 88200 data
  // bytes last one second.
  const double seconds = Le32(bytes, 40) / static_cast<double>(rate * channels * bits / 8);
  EXPECT_GT(seconds, 0.5);
  EXPECT_LT(seconds, 3.0);
}

}  // namespace
