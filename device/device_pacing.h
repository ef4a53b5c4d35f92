#pragma once
// The pauses and reply time-outs of the AT dialogue. The product uses the
// values as given; tests scale them down so that a reading does not spend
// seconds asleep. Pauses keep the user interface pumping.
//
// Thread contract: a plain value used on the setup's thread.
#include <chrono>
#include <functional>

namespace norvane::device {

class DevicePacing {
 public:
  DevicePacing() = default;
  DevicePacing(double pauseScale, double timeoutScale) : pauseScale_(pauseScale), timeoutScale_(timeoutScale) {}

  // Sleeps `ms` (scaled), calling `pump` between short slices.
  void Pause(int ms, const std::function<bool()>& pump) const;
  // A reply time-out of `seconds` (scaled).
  std::chrono::milliseconds Timeout(int seconds) const;

 private:
  double pauseScale_ = 1.0;
  double timeoutScale_ = 1.0;
};

}  // namespace norvane::device
