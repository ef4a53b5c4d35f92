#pragma once
// The dialogs behind the "Setup Tracker(Skype)" entries of a KV-310's context
// menu: each collects the fields of one "?7" setup command into its core
// model, and on "OK" checks them and builds the SMS (the geofence entries have
// their own dialog, GeofenceDialog).
//
// Thread contract: window thread only.
#include <memory>
#include <optional>
#include <string>

#include "app/commands/command_form_dialog.h"
#include "operator_models/command_context.h"
#include "operator_models/command_target.h"
#include "operator_models/setup_dialog_model.h"

namespace norvane::app {

class SetupCommandDialog {
 public:
  // The dialog of menu entry `entry` for `target`; nullptr for an entry without one.
  static std::unique_ptr<SetupCommandDialog> ForMenuEntry(const std::string& entry, const commands::CommandTarget& target,
                                                          const commands::CentreSettings& centre, UserNotices& notices,
                                                          QWidget* parent = nullptr);

  CommandFormDialog& dialog() { return *dialog_; }
  const commands::SetupDialogModel& model() const { return *model_; }
  // The SMS built when "OK" was accepted; nothing before or after "Cancel".
  const std::optional<commands::SmsCommand>& command() const { return command_; }

 private:
  SetupCommandDialog(std::unique_ptr<commands::SetupDialogModel> model, const commands::CommandTarget& target,
                     const commands::CentreSettings& centre, UserNotices& notices, QWidget* parent);

  std::unique_ptr<commands::SetupDialogModel> model_;
  commands::CommandTarget target_;
  commands::CentreSettings centre_;
  std::unique_ptr<CommandFormDialog> dialog_;
  std::optional<commands::SmsCommand> command_;
};

}  // namespace norvane::app
