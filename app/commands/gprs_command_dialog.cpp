/*
 * Fills a form dialog whose fields point into a command model, and sends the result on request. OK
 * runs the check, which asks the model for a dispatch and keeps it for the caller; cancelling
 * clears it. Delivery is a separate step that the caller starts with DeliverGprsDispatchLater.
 */
#include "app/commands/gprs_command_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include "protocol/commands/number_range.h"

namespace norvane::app {

// The form gets addresses inside model_ and the lambdas capture this, so the object must stay
// where it was built.
GprsCommandDialog::GprsCommandDialog(const std::vector<commands::CommandTarget>& trackers, UserNotices& notices,
                                     QWidget* parent, std::string_view openedFor, uint32_t ttlSeconds)
    : model_(trackers, openedFor),
      dialog_(std::make_unique<CommandFormDialog>(QString::fromLatin1(kGprsCommandTitle), notices, parent)) {
  dialog_->setObjectName(QString::fromLatin1(kGprsCommandTitle));
  std::vector<QString> names;
  for (const auto& name : model_.TrackerNames()) names.push_back(QString::fromStdString(name));
  tracker_ = dialog_->AddList(QStringLiteral("Tracker name :"), names, &model_.selectedTracker);
  mode_ = dialog_->AddList(QStringLiteral("Report mode :"),
                           {commands::kGprsReportModeTexts.begin(), commands::kGprsReportModeTexts.end()},
                           &model_.selectedMode);
  interval_ = dialog_->AddNumber(QStringLiteral("Report interval :"), QStringLiteral("(Sec)"), &model_.intervalSeconds,
                                 commands::kIntervalSecondsRange);
  // A tracker out of reach gets the command when it next reports, unless this runs out first.
  model_.ttlSeconds = static_cast<int>(ttlSeconds);
  ttl_ = dialog_->AddNumber(QStringLiteral("Expires after :"), QStringLiteral("(Sec)"), &model_.ttlSeconds,
                            commands::kCommandTtlSecondsRange);
  dialog_->SetCheck([this]() -> std::optional<std::string> {
    commands::GprsCommandResult result = model_.Ok();
    // Stored on refusal too, so a failed OK wipes an earlier dispatch.
    dispatch_ = result.dispatch;
    if (dispatch_) return std::nullopt;
    // A tracker without IMEI: nothing to send, and nothing to say.
    if (result.message.empty()) return std::nullopt;
    return result.message;
  });
  QObject::connect(dialog_.get(), &QDialog::rejected, dialog_.get(), [this] { dispatch_.reset(); });
}

// The first send happens at once, even for a sendCount of 0 or 1. The sender is captured by
// reference and must live as long as timers can fire.
void DeliverGprsDispatchLater(commands::GprsCommandSender& sender, const commands::GprsDispatch& dispatch,
                              QObject* context) {
  sender.SendGprsCommand(dispatch.imei, dispatch.text, dispatch.mode, dispatch.ttlSeconds);
  // With a sendCount of 3 the repeats fall one and two pauses after the first send.
  for (int repeat = 1; repeat < dispatch.sendCount; ++repeat) {
    // The dispatch is copied, as the caller's may be gone when the timer fires.
    QTimer::singleShot(repeat * commands::kStopRepeatPauseMs, context, [&sender, dispatch] {
      sender.SendGprsCommand(dispatch.imei, dispatch.text, dispatch.mode, dispatch.ttlSeconds);
    });
  }
}

}  // namespace norvane::app
