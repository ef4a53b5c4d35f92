/*
 * Works out the offset a tracker is given, rounded to half hours, and its text form.
 */
#include "device/time_zone_offset.h"

#include <cstdlib>

#include "platform/number_text.h"

namespace norvane::device {

int RoundTimeZoneOffset(int minutes) {
  if (minutes == 0) return 0;
  const int remainder = std::abs(minutes) % kTimeZoneStepMinutes;
  const bool awayFromZero = remainder >= kTimeZoneStepMinutes / 2;
  if (minutes > 0) return awayFromZero ? minutes + (kTimeZoneStepMinutes - remainder) : minutes - remainder;
  // For -340 the remainder is 10, giving -330; for -345 it is 15, giving -345 + 15 - 30 = -360.
  return awayFromZero ? minutes + remainder - kTimeZoneStepMinutes : minutes + remainder;
}

std::string FormatTimeZoneText(int minutes) {
  const int magnitude = std::abs(minutes);
  // The digits after the point are minutes, not a fraction: -210 becomes "-3.30".
  return std::string(minutes < 0 ? "-" : "+") + std::to_string(magnitude / 60) + "." + FormatPadded(magnitude % 60, 2);
}

int LocalUtcOffsetMinutes(std::time_t when) {
  std::tm local{};
  // A time that cannot be converted counts as UTC.
  if (!::localtime_r(&when, &local)) return 0;
  return static_cast<int>(local.tm_gmtoff / 60);
}

int TimeZoneOffsetToWrite(bool timeZoneOn, int localOffsetMinutes) {
  return timeZoneOn ? RoundTimeZoneOffset(localOffsetMinutes) : 0;
}

}  // namespace norvane::device
