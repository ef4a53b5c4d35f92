/*
 * Scales the pauses and reply time-outs, and cuts each pause into slices of at most 10 ms so that
 * a callback can run in between.
 */
#include "device/device_pacing.h"

#include <algorithm>
#include <thread>

namespace norvane::device {
namespace {
constexpr std::chrono::milliseconds kPauseSlice{10};
}  // namespace

void DevicePacing::Pause(int ms, const std::function<bool()>& pump) const {
  using Clock = std::chrono::steady_clock;
  const auto length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms * pauseScale_));
  const auto deadline = Clock::now() + length;
  // The deadline is fixed beforehand, so time spent in pump counts towards the pause.
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    std::this_thread::sleep_for(std::min<Clock::duration>(kPauseSlice, deadline - now));
    if (pump) pump();
  }
}

std::chrono::milliseconds DevicePacing::Timeout(int seconds) const {
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 * timeoutScale_));
}

}  // namespace norvane::device
