/*
 * Turns a filled-in setup dialog into either a message to show or an SMS ready to send, running
 * the dialog's own check before any text is built.
 */
#include "operator_models/setup_dialog_model.h"

#include "operator_models/command_numbers.h"
#include "protocol/commands/command_builder.h"

namespace norvane::commands {

std::string FormatTitle(std::string_view format, std::string_view trackerName) {
  std::string title(format);
  const size_t at = title.find("%s");
  // Only the first "%s" is replaced, and a "%s" inside the tracker name stays as it is.
  if (at != std::string::npos) title.replace(at, 2, trackerName);
  return title;
}

SmsCommandResult PrepareSetupCommand(const SetupDialogModel& dialog, const CommandTarget& target,
                                     const CentreSettings& centre) {
  std::string problem = dialog.Check();
  if (!problem.empty()) return {std::move(problem), std::nullopt};
  try {
    return {{}, SmsCommand{DestinationNumber(target), dialog.BuildText(target, centre)}};
  } catch (const CommandTextError& error) {
    // A field that breaks the text surfaces only while building, so it is reported the same way as
    // a failed check.
    return {error.what(), std::nullopt};
  }
}

std::string SetupReplyTo(const CommandTarget& target, const CentreSettings& centre) {
  return ReplyToNumber(target, CentreNumber(centre.telPrefix, centre.telNumber));
}

}  // namespace norvane::commands
