/*
 * Maps a list position to seconds by table, with the user's own value for the last position; index
 * 6 gives 1200.
 */
#include "protocol/commands/report_interval.h"

namespace norvane::commands {
namespace {

// Holds positions 0 to 12 in the order of kIntervalListTexts; both must change together.
constexpr int kListSeconds[kUserDefinedIntervalIndex] = {30,   60,   180,  300,   600,   900,  1200,
                                                          1800, 2700, 3600, 10800, 21600, 43200};
constexpr int kFallbackSeconds = 30;

}  // namespace

int IntervalSeconds(int index, int userDefinedSeconds) {
  if (index == kUserDefinedIntervalIndex) return userDefinedSeconds;
  if (index < 0 || index > kUserDefinedIntervalIndex) return kFallbackSeconds;
  return kListSeconds[index];
}

}  // namespace norvane::commands
