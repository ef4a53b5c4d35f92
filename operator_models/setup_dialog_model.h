#pragma once
// The common shape of the KV-310 "?7" setup dialogs: a title with the tracker
// name, the checks made on OK and the command built from the fields. The
// concrete dialogs live in setup_report_dialogs.h and setup_device_dialogs.h.
//
// Thread contract: main window's thread only (like the dialogs they back).
#include <string>
#include <string_view>

#include "operator_models/command_context.h"
#include "operator_models/command_target.h"

namespace norvane::commands {

inline constexpr const char* kIncorrectPhoneNumberMessage = "Incorrect phone number";

// Saves a tracker's SMS default return number in the registry (the record is
// deleted and inserted again by IMEI). Main window's thread.
class ReturnNumberRecordSaver {
 public:
  virtual ~ReturnNumberRecordSaver() = default;
  virtual void SaveReturnNumber(const std::string& imei, int enableDefault, const std::string& defaultNumber) = 0;
};

class SetupDialogModel {
 public:
  virtual ~SetupDialogModel() = default;

  virtual std::string Title(std::string_view trackerName) const = 0;
  // Empty when OK may go on, else the message to show (the dialog stays open).
  virtual std::string Check() const = 0;
  // The "?7" text; throws CommandTextError for a field that would break it.
  virtual std::string BuildText(const CommandTarget& target, const CentreSettings& centre) const = 0;
  // Runs after the command went out; only the return-number dialog writes the record.
  virtual void AfterSend(const CommandTarget& /*target*/, ReturnNumberRecordSaver& /*saver*/) const {}
};

// Formats a title string resource: `format` with "%s" replaced by the tracker name.
std::string FormatTitle(std::string_view format, std::string_view trackerName);

// OK pressed: the dialog's checks, then the command to the tracker's number.
SmsCommandResult PrepareSetupCommand(const SetupDialogModel& dialog, const CommandTarget& target,
                                     const CentreSettings& centre);

// The reply-to number of the "?7" commands (centre number with its "0" always dropped).
std::string SetupReplyTo(const CommandTarget& target, const CentreSettings& centre);

}  // namespace norvane::commands
