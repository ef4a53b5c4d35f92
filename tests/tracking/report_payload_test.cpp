// Reports carried in database notifications to consoles: every field comes
// through whatever bytes it holds, a batch splits into payloads PostgreSQL
// accepts, and a damaged payload never yields a made-up report.
#include "tracking/report_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvane {
namespace {

PositionReport Report(int number) {
  PositionReport report;
  // The added part runs from 10000, so numbers up to 89999 keep the IMEI at fifteen digits: 7
  // gives 358899001210007.
  report.imei = "3588990012" + std::to_string(10000 + number);
  report.reportKind = static_cast<int16_t>(number % 4);
  report.receiveDate = "2026/12/14";
  report.receiveTime = "05:30:00";
  report.receiveTimeLong = 1'800'000'000 + number;
  report.latitude = "25.04167";
  report.longitude = "121.50206";
  report.altitude = "<h1 style=\"color:red\">ALT</h1>\x01'\\";
  // The two last bytes are never valid UTF-8, so an encoder that passed fields on as text would
  // fail here.
  report.messageStatus = "status " + std::to_string(number) + "\xff\xfe";
  return report;
}

TEST(ReportPayloadTest, ABatchArrivesWholeInPayloadsBelowTheLimit) {
  std::vector<PositionReport> reports;
  for (int i = 0; i < 200; ++i) reports.push_back(Report(i));
  const std::vector<std::string> payloads = EncodeReportPayloads(reports);
  // Guards the test itself: a batch that fitted one payload would not exercise the split.
  ASSERT_GT(payloads.size(), 1u);
  std::vector<PositionReport> decoded;
  for (const std::string& payload : payloads) {
    EXPECT_LE(payload.size(), kMaxReportPayloadBytes);
    EXPECT_EQ(payload.find_first_not_of("0123456789abcdef"), std::string::npos) << "a notification payload is text";
    // Each payload is decoded alone, so a report straddling two of them would be lost.
    for (PositionReport& report : DecodeReportPayload(payload)) decoded.push_back(std::move(report));
  }
  EXPECT_EQ(decoded, reports);
  EXPECT_TRUE(EncodeReportPayloads({}).empty());
}

TEST(ReportPayloadTest, DamageEndsThePayloadAtTheLastWholeReport) {
  // The damage below sits near the end, so it falls in the second report and the first must
  // survive.
  const std::string payload = EncodeReportPayloads({Report(1), Report(2)}).front();
  struct Case {
    const char* why;
    std::string payload;
    size_t reports;
  };
  std::string flipped = payload;
  // Another valid digit at the same length: neither the hexadecimal check nor a length check can
  // notice, only one on the content.
  flipped[flipped.size() - 10] = flipped[flipped.size() - 10] == '0' ? '1' : '0';
  const Case cases[] = {
      {"cut short", payload.substr(0, payload.size() - 6), 1},
      {"a changed byte in the second report", flipped, 1},
      {"not hexadecimal", "zz" + payload, 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<PositionReport> decoded = DecodeReportPayload(c.payload);
    ASSERT_EQ(decoded.size(), c.reports);
    // front() needs a non-empty vector, hence the condition.
    if (c.reports > 0) EXPECT_EQ(decoded.front(), Report(1));
  }
}

}  // namespace
}  // namespace norvane
