#pragma once
// "Send Command Via GPRS": a "$" report command for one of the trackers that
// have a GPRS link. "Stop connection" goes out twice, kStopRepeatPauseMs
// apart; the repeat waits on a timer, so the window stays responsive.
//
// Thread contract: window thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/commands/command_form_dialog.h"
#include "settings/settings.h"
#include "operator_models/gprs_command_dialog_model.h"

class QComboBox;
class QLineEdit;
class QObject;

namespace norvane::app {

inline constexpr const char* kGprsCommandTitle = "Send Command Via GPRS";

class GprsCommandDialog {
 public:
  // Check with commands::GprsCommandDialogModel::OpenProblem before opening.
  GprsCommandDialog(const std::vector<commands::CommandTarget>& trackers, UserNotices& notices,
                    QWidget* parent = nullptr, std::string_view openedFor = {},
                    uint32_t ttlSeconds = Settings{}.commandTtlSeconds);

  CommandFormDialog& dialog() { return *dialog_; }
  QComboBox* trackerList() { return tracker_; }
  QComboBox* modeList() { return mode_; }
  QLineEdit* intervalEdit() { return interval_; }
  QLineEdit* ttlEdit() { return ttl_; }
  // What "OK" asked for, once it was accepted.
  const std::optional<commands::GprsDispatch>& dispatch() const { return dispatch_; }

 private:
  commands::GprsCommandDialogModel model_;
  std::unique_ptr<CommandFormDialog> dialog_;
  QComboBox* tracker_ = nullptr;
  QComboBox* mode_ = nullptr;
  QLineEdit* interval_ = nullptr;
  QLineEdit* ttl_ = nullptr;
  std::optional<commands::GprsDispatch> dispatch_;
};

// Hands `dispatch` to `sender` now and its repeats later on timers owned by
// `context` (a repeat due after `context` is gone is dropped).
void DeliverGprsDispatchLater(commands::GprsCommandSender& sender, const commands::GprsDispatch& dispatch,
                              QObject* context);

}  // namespace norvane::app
