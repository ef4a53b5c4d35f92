// The progress picture of firmware and EPO transfers on a clock the test moves.
#include "device/transfer/transfer_progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace norvane::transfer {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// One update of the meter: the clock and the byte count go in, the rate and the time left are
// expected back.
struct Step {
  int atMs;
  uint64_t bytesDone;
  double bytesPerSecond;  // expected
  std::optional<int> secondsLeft;
};

// The steps of a case share one meter, so each expectation rests on the samples before it and
// their order matters.
TEST(TransferMeterTest, RateFollowsTheRecentPastAndTimeLeftTheRestOfTheFile) {
  struct Case {
    const char* label;
    uint64_t total;
    std::vector<Step> steps;
  };
  // In the slowing case, the rate at 11 s is measured from the sample at 5 s: 5100 bytes in 6 s is
  // 850 B/s, and the 89900 bytes left take 105.8 s, rounded up to 106. At 15 s the base is the
  // sample at 10 s: 500 bytes in 5 s.
  const std::vector<Case> cases = {
      {"one sample tells no rate", 1000, {{0, 100, 0, std::nullopt}}},
      {"steady 1000 B/s", 10000, {{0, 0, 0, std::nullopt}, {1000, 1000, 1000, 9}, {2000, 2000, 1000, 8}}},
      {"rounds time left up", 10000, {{0, 0, 0, std::nullopt}, {2000, 1500, 750, 12}}},
      // 10 s at 1000 B/s, then 100 B/s: once the window (5 s) holds only the
      // slow part, the rate is the slow one.
      {"slows down",
       100000,
       {{0, 0, 0, std::nullopt},
        {5000, 5000, 1000, 95},
        {10000, 10000, 1000, 90},
        {11000, 10100, 5100.0 / 6, 106},
        {12000, 10200, 5200.0 / 7, 121},
        {15000, 10500, 100, 895}}},
      {"size unknown: rate but no time left", 0, {{0, 0, 0, std::nullopt}, {2000, 4000, 2000, std::nullopt}}},
      {"no bytes moving: no rate", 1000, {{0, 500, 0, std::nullopt}, {4000, 500, 0, std::nullopt}}},
  };
  for (const Case& c : cases) {
    steady_clock::time_point now{};
    // The clock captures now by reference, so setting now below moves the meter's time without any
    // waiting.
    TransferMeter meter(c.total, [&now] { return now; });
    for (const Step& step : c.steps) {
      now = steady_clock::time_point{} + milliseconds(step.atMs);
      const TransferProgress progress = meter.Update(step.bytesDone);
      EXPECT_EQ(progress.bytesDone, step.bytesDone) << c.label;
      EXPECT_EQ(progress.bytesTotal, c.total) << c.label;
      EXPECT_NEAR(progress.bytesPerSecond, step.bytesPerSecond, 0.01) << c.label << " at " << step.atMs;
      EXPECT_EQ(progress.secondsLeft, step.secondsLeft) << c.label << " at " << step.atMs;
    }
  }
}

TEST(TransferProgressTest, DescriptionAndPercentLeaveOutWhatIsNotKnown) {
  struct Case {
    TransferProgress progress;
    const char* text;
    int percent;
  };
  // The values are bytes done, total, rate and seconds left. A total of 0 means unknown and drops
  // the "of" part, a rate of 0 is left out, but 0 seconds left still shows as 0:00. Minutes do not
  // roll over into hours: 262134 s is 4368 * 60 + 54.
  const std::vector<Case> cases = {
      {{131072, 262144, 12800, 11}, "131072 of 262144 bytes, 12.8 kB/s, 0:11 left", 50},
      {{0, 262144, 0, std::nullopt}, "0 of 262144 bytes", 0},
      {{5000, 0, 2500, std::nullopt}, "5000 bytes, 2.5 kB/s", 0},
      {{262144, 262144, 9000, 0}, "262144 of 262144 bytes, 9.0 kB/s, 0:00 left", 100},
      {{10, 262144, 1, 262134}, "10 of 262144 bytes, 0.0 kB/s, 4368:54 left", 0},
      {{300, 200, 0, std::nullopt}, "300 of 200 bytes", 100},  // a file that grew is never past 100 %
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DescribeTransferProgress(c.progress), c.text);
    EXPECT_EQ(c.progress.Percent(), c.percent) << c.text;
  }
}

}  // namespace
}  // namespace norvane::transfer
