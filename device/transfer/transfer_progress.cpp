/*
 * Turns running byte counts into a percentage, a recent rate, a time left and a line of text. Each
 * update adds a timestamped sample and compares it with the oldest one still kept. The percentage
 * and the text are worked out from the finished value alone, so they need no meter.
 */
#include "device/transfer/transfer_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace norvane::transfer {

int TransferProgress::Percent() const {
  if (bytesTotal == 0) return 0;
  // Clamping first keeps the result at 100 when more bytes went than were announced.
  return static_cast<int>(std::min<uint64_t>(bytesDone, bytesTotal) * 100 / bytesTotal);
}

std::string DescribeTransferProgress(const TransferProgress& progress) {
  std::string text = std::to_string(progress.bytesDone);
  text += progress.bytesTotal > 0 ? " of " + std::to_string(progress.bytesTotal) + " bytes" : " bytes";
  if (progress.bytesPerSecond > 0) {
    char rate[32];
    std::snprintf(rate, sizeof rate, ", %.1f kB/s", progress.bytesPerSecond / 1000.0);
    text += rate;
  }
  if (progress.secondsLeft) {
    char left[32];
    // Minutes do not roll over into hours: 75 seconds gives "1:15", 3700 gives "61:40".
    std::snprintf(left, sizeof left, ", %d:%02d left", *progress.secondsLeft / 60, *progress.secondsLeft % 60);
    text += left;
  }
  return text;
}

TransferMeter::TransferMeter(uint64_t bytesTotal, Clock clock) : bytesTotal_(bytesTotal), clock_(std::move(clock)) {}

TransferProgress TransferMeter::Update(uint64_t bytesDone) {
  const auto now = clock_();
  samples_.emplace_back(now, bytesDone);
  // The oldest sample kept is the last one at or before the window's start,
  // so the rate always spans at least the whole window once it can.
  while (samples_.size() > 2 && samples_[1].first <= now - kRateWindow) samples_.pop_front();

  TransferProgress progress{bytesDone, bytesTotal_, 0, std::nullopt};
  const auto& [oldTime, oldBytes] = samples_.front();
  const double seconds = std::chrono::duration<double>(now - oldTime).count();
  // On the first call the front sample is the one just added, so no time has passed and the rate
  // stays 0.
  if (seconds > 0 && bytesDone > oldBytes) {
    progress.bytesPerSecond = static_cast<double>(bytesDone - oldBytes) / seconds;
    if (bytesTotal_ >= bytesDone) {
      // Rounded up, so 0 appears only when nothing remains.
      progress.secondsLeft = static_cast<int>(std::ceil(static_cast<double>(bytesTotal_ - bytesDone) /
                                                        progress.bytesPerSecond));
    }
  }
  return progress;
}

}  // namespace norvane::transfer
