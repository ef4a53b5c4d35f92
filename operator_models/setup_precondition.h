#pragma once
// The two checks made before any "?7" setup dialog opens and before
// "Connect Tracker(Skype)": the centre number is set and the tracker record
// is complete. Without them the tracker would be told to answer nowhere.
//
// Thread contract: pure functions.
#include <string>

#include "operator_models/command_context.h"
#include "operator_models/command_target.h"

namespace norvane::commands {

inline constexpr const char* kBasicSetupErrorMessage = "Basic setup error, please check phone number";
inline constexpr const char* kIncompleteTrackerMessage =
    "Tracker information is incomplated ! please check tracker setup";
inline constexpr size_t kImeiLength = 15;

// Empty when both checks pass, else the message to show.
std::string SetupPreconditionProblem(const CentreSettings& centre, const CommandTarget& target);

// "Connect Tracker(Skype)": the checks above, then "?8" with the reply-to number.
SmsCommandResult ConnectTrackerCommand(const CentreSettings& centre, const CommandTarget& target);

}  // namespace norvane::commands
