#pragma once
// The time-zone field written into a tracker's configuration: the local
// offset from UTC in minutes, rounded to half hours, as "+8.00" / "-3.30".
//
// Thread contract: pure functions, any thread.
#include <ctime>
#include <string>

namespace norvane::device {

inline constexpr int kTimeZoneStepMinutes = 30;

// Rounds a non-zero offset to a multiple of 30 minutes: a remainder of 15 or
// more moves away from zero, a smaller one towards zero (345 -> 360, 340 -> 330).
int RoundTimeZoneOffset(int minutes);

// "+%d.%.2d" of (m / 60, m mod 60) for m >= 0, "-%d.%.2d" of |m| otherwise.
std::string FormatTimeZoneText(int minutes);

// Local time's offset from UTC at `when`, in minutes east, from the system's
// zone rules, so that a local date other than UTC's does not put it 24 hours off.
int LocalUtcOffsetMinutes(std::time_t when);

// The offset to write: rounded local offset when the sheet's choice is on, else 0.
int TimeZoneOffsetToWrite(bool timeZoneOn, int localOffsetMinutes);

}  // namespace norvane::device
