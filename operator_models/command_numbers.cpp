/*
 * Builds telephone numbers by putting a prefix in front of a number that has lost its leading
 * zero, and picks the one a tracker replies to.
 */
#include "operator_models/command_numbers.h"

namespace norvane::commands {
namespace {

std::string_view WithoutTrunkZero(std::string_view number) {
  // At most one zero goes: "+886" with "0912345" gives "+886912345", while "00912" still keeps its
  // second zero.
  if (!number.empty() && number.front() == '0') number.remove_prefix(1);
  return number;
}

}  // namespace

std::string DestinationNumber(std::string_view prefix, std::string_view phone) {
  return std::string(prefix).append(WithoutTrunkZero(phone));
}

std::string CentreNumber(std::string_view telPrefix, std::string_view telNumber, bool keepZeroWithoutPrefix) {
  if (keepZeroWithoutPrefix && telPrefix.empty()) return std::string(telNumber);
  return std::string(telPrefix).append(WithoutTrunkZero(telNumber));
}

std::string ReplyToNumber(const CommandTarget& target, std::string_view centreNumber) {
  return target.enableDefault != 0 ? target.defaultNumber : std::string(centreNumber);
}

}  // namespace norvane::commands
