/*
 * Turns a range check into dialog text, with both ends allowed: for 5 to 86400, 5 gives an empty
 * string and 4 the message.
 */
#include "protocol/commands/number_range.h"

namespace norvane::commands {

std::string RangeMessage(NumberRange range) {
  return "Please enter an integer between " + std::to_string(range.min) + " and " + std::to_string(range.max) + ".";
}

std::string RangeProblem(long long value, NumberRange range) {
  return range.Contains(value) ? std::string() : RangeMessage(range);
}

}  // namespace norvane::commands
