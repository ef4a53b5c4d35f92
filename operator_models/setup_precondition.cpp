/*
 * Refuses to prepare a command until the centre number and the tracker record are filled in, and
 * builds the connect command on top of that check. A text that cannot be built comes back as a
 * message in the result, not as an exception.
 */
#include "operator_models/setup_precondition.h"

#include "operator_models/command_numbers.h"
#include "protocol/commands/command_builder.h"
#include "protocol/commands/sms_command_texts.h"

namespace norvane::commands {

std::string SetupPreconditionProblem(const CentreSettings& centre, const CommandTarget& target) {
  if (centre.telPrefix.empty() || centre.telNumber.empty()) return kBasicSetupErrorMessage;
  // For the IMEI only the length is tested, not that it consists of digits.
  if (target.imei.size() != kImeiLength || target.prefix.empty() || target.phone.empty()) {
    return kIncompleteTrackerMessage;
  }
  return {};
}

SmsCommandResult ConnectTrackerCommand(const CentreSettings& centre, const CommandTarget& target) {
  std::string problem = SetupPreconditionProblem(centre, target);
  if (!problem.empty()) return {std::move(problem), std::nullopt};
  try {
    const std::string replyTo = ReplyToNumber(target, CentreNumber(centre.telPrefix, centre.telNumber));
    return {{}, SmsCommand{DestinationNumber(target), ConnectTrackerText(target.imei, replyTo)}};
  } catch (const CommandTextError& error) {
    return {error.what(), std::nullopt};
  }
}

}  // namespace norvane::commands
