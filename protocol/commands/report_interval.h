#pragma once
// The interval list of the "Send Command via Skype" dialog and its seconds.
//
// Thread contract: constants and pure functions.
#include <array>

namespace norvane::commands {

inline constexpr std::array<const char*, 14> kIntervalListTexts = {
    "30 seconds", "1 minute", "3 minutes",  "5 minutes", "10 minutes", "15 minutes", "20 minutes",
    "30 minutes", "45 minutes", "1 hour",   "3 hours",   "6 hours",    "12 hours",   "User defined"};
inline constexpr int kUserDefinedIntervalIndex = 13;

// Seconds of list entry `index`; the last entry takes `userDefinedSeconds`,
// an index outside the list gives 30 seconds.
int IntervalSeconds(int index, int userDefinedSeconds);

}  // namespace norvane::commands
