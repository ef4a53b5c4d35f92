#pragma once
// The telephone numbers that SMS commands carry or go to.
//
// Thread contract: pure functions.
#include <string>
#include <string_view>

#include "operator_models/command_target.h"

namespace norvane::commands {

// The tracker's country/area code followed by its phone number, without the
// phone number's first "0" (a trunk prefix the international form drops).
std::string DestinationNumber(std::string_view prefix, std::string_view phone);
inline std::string DestinationNumber(const CommandTarget& target) {
  return DestinationNumber(target.prefix, target.phone);
}

// The centre's SMS return number from the settings TELPERFIX and TELNUMBER.
// The send-command dialog keeps the leading "0" when there is no prefix
// (`keepZeroWithoutPrefix`); every other command always drops it.
std::string CentreNumber(std::string_view telPrefix, std::string_view telNumber, bool keepZeroWithoutPrefix = false);

// The number a tracker answers to: its default return number when enabled, else the centre number.
std::string ReplyToNumber(const CommandTarget& target, std::string_view centreNumber);

}  // namespace norvane::commands
