// The journal's record layout on disk: records written by an earlier run
// must read back after an upgrade, byte for byte the same layout.
#include "tracking/journal_record.h"

#include <gtest/gtest.h>

#include <string>

namespace norvane {
namespace {

PositionReport Walker() {
  PositionReport r;
  r.trackerName = "Walker";
  r.trackerPhone = "+886912345678";
  r.imei = "356000000000001";
  r.gpsStatus = "GPS 3D Fix";
  r.receiveDate = "2027/01/04";
  r.receiveTime = "20:15:09";
  r.gpsDate = "2027/01/04";
  r.gpsTime = "12:15:07";
  r.longitude = "121.50205";
  r.latitude = "25.04167";
  r.altitude = "35.2";
  r.speed = "18.50";
  r.direction = "271";
  r.satellites = "7";
  r.messageStatus = "1.2 \xC3\xA9";
  r.reportKind = 4;
  r.receiveTimeLong = 1799050509;
  r.gpsTimeLong = 4102444800LL;  // beyond 2038
  return r;
}

// Record 42 of Walker as the journal has always written it (CRC-32 as in zlib).
const char* const kWalkerRecordHex =
    "d0000000d9c8d0f12a0000000000000004000000000000000d553b6b00000000005786f4000000000600000057616c6b"
    "65720d0000002b3838363931323334353637380f0000003335363030303030303030303030310a000000475053203344"
    "204669780a000000323032372f30312f30340800000032303a31353a30390a000000323032372f30312f303408000000"
    "31323a31353a3037090000003132312e35303230350800000032352e30343136370400000033352e320500000031382e"
    "353003000000323731010000003706000000312e3220c3a9";

std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

std::string Bytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

TEST(JournalRecordTest, LayoutOnDiskStaysTheSameBothWays) {
  std::string written = "earlier records";
  AppendJournalRecord(42, Walker(), written);
  EXPECT_EQ(Hex(written.substr(15)), kWalkerRecordHex);

  const std::string stored = Bytes(kWalkerRecordHex);
  const auto decoded = DecodeJournalRecord(stored + "next record");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->bytes, stored.size());
  EXPECT_EQ(decoded->record.sequence, 42u);
  EXPECT_EQ(decoded->record.report, Walker());
}

TEST(JournalRecordTest, DamagedOrShortRecordIsNoRecord) {
  const std::string stored = Bytes(kWalkerRecordHex);
  for (size_t at : {size_t{0}, size_t{5}, size_t{9}, stored.size() / 2, stored.size() - 1}) {
    std::string damaged = stored;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    EXPECT_FALSE(DecodeJournalRecord(damaged)) << "byte " << at;
  }
  EXPECT_FALSE(DecodeJournalRecord(stored.substr(0, stored.size() - 1)));
}

}  // namespace
}  // namespace norvane
