#pragma once
// "Send Command via Skype": the report commands of every registered tracker,
// sent as an SMS. The return-mode list follows the chosen tracker's model;
// the user-defined interval is used with the list's last entry.
//
// Thread contract: window thread only.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/commands/command_form_dialog.h"
#include "operator_models/send_command_dialog_model.h"

class QComboBox;
class QLineEdit;

namespace norvane::app {

inline constexpr const char* kSendCommandTitle = "Send Command via Skype";

class SendCommandDialog {
 public:
  // `trackers` in tracker-list order; `openedFor` (a tracker name) is selected when given.
  SendCommandDialog(std::vector<commands::CommandTarget> trackers, const commands::CentreSettings& centre,
                    UserNotices& notices, QWidget* parent = nullptr, std::string_view openedFor = {});

  CommandFormDialog& dialog() { return *dialog_; }
  QComboBox* trackerList() { return tracker_; }
  QComboBox* returnModeList() { return mode_; }
  QComboBox* intervalList() { return interval_; }
  QLineEdit* timesEdit() { return times_; }
  QLineEdit* userDefinedEdit() { return userDefined_; }
  // The SMS built when "Send" was accepted.
  const std::optional<commands::SmsCommand>& command() const { return command_; }

 private:
  void ShowReturnModes();

  commands::SendCommandDialogModel model_;
  std::unique_ptr<CommandFormDialog> dialog_;
  int trackerIndex_ = -1;
  int modeIndex_ = -1;
  QComboBox* tracker_ = nullptr;
  QComboBox* mode_ = nullptr;
  QComboBox* interval_ = nullptr;
  QLineEdit* times_ = nullptr;
  QLineEdit* userDefined_ = nullptr;
  std::optional<commands::SmsCommand> command_;
};

}  // namespace norvane::app
