#pragma once
// Ranges of the numeric dialog fields and the dialog framework's message for
// a number outside one.
//
// Thread contract: constants and pure functions.
#include <string>

namespace norvane::commands {

struct NumberRange {
  int min;
  int max;
  bool Contains(long long value) const { return value >= min && value <= max; }
};

inline constexpr NumberRange kIntervalSecondsRange{5, 86400};
inline constexpr NumberRange kReportCountRange{0, 1000};
// How long a stored GPRS command may wait for its tracker: a second to 30 days.
inline constexpr NumberRange kCommandTtlSecondsRange{1, 30 * 86400};

// "Please enter an integer between 5 and 86400."
std::string RangeMessage(NumberRange range);

// Empty when `value` lies in `range`, else RangeMessage(range).
std::string RangeProblem(long long value, NumberRange range);

}  // namespace norvane::commands
