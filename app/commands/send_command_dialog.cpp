/*
 * Binds a form dialog to a command model and keeps the SMS that the model builds. Choosing a
 * tracker changes the model first and then refills the return modes from it. Pressing Send passes
 * the chosen mode to the model and asks it for the command; a refusal or a cancel leaves command_
 * empty.
 */
#include "app/commands/send_command_dialog.h"

#include <QComboBox>
#include <QLineEdit>

#include "protocol/commands/number_range.h"
#include "protocol/commands/report_interval.h"

namespace norvane::app {
namespace {

std::vector<QString> ToQt(const std::vector<std::string>& texts) {
  std::vector<QString> list;
  for (const auto& text : texts) list.push_back(QString::fromStdString(text));
  return list;
}

}  // namespace

// The form receives addresses of model_ and the two index members, so the object must not move
// while the dialog exists.
SendCommandDialog::SendCommandDialog(std::vector<commands::CommandTarget> trackers,
                                     const commands::CentreSettings& centre, UserNotices& notices, QWidget* parent,
                                     std::string_view openedFor)
    : model_(std::move(trackers), centre, openedFor),
      dialog_(std::make_unique<CommandFormDialog>(QString::fromLatin1(kSendCommandTitle), notices, parent)),
      trackerIndex_(model_.SelectedTracker()),
      modeIndex_(model_.SelectedReturnMode()) {
  dialog_->setObjectName(QString::fromLatin1(kSendCommandTitle));
  dialog_->SetOkText(QStringLiteral("Send"));
  tracker_ = dialog_->AddList(QStringLiteral("Tracker name :"), ToQt(model_.TrackerNames()), &trackerIndex_);
  mode_ = dialog_->AddList(QStringLiteral("Return mode :"), ToQt(model_.ReturnModes()), &modeIndex_);
  interval_ = dialog_->AddList(QStringLiteral("Interval :"),
                               {commands::kIntervalListTexts.begin(), commands::kIntervalListTexts.end()},
                               &model_.intervalIndex);
  times_ = dialog_->AddNumber(QStringLiteral("Times :"), QString(), &model_.reportCount, commands::kReportCountRange);
  userDefined_ = dialog_->AddNumber(QStringLiteral("User defined :"), QStringLiteral("(Sec)"), &model_.userDefinedSeconds,
                                    commands::kIntervalSecondsRange);

  // The model has to know the tracker before ShowReturnModes asks it for that tracker's modes.
  QObject::connect(tracker_, &QComboBox::currentIndexChanged, dialog_.get(), [this](int index) {
    model_.SelectTracker(index);
    ShowReturnModes();
  });
  auto userDefinedUsed = [this](int index) {
    CommandFormDialog::SetRowEnabled(userDefined_, index == commands::kUserDefinedIntervalIndex);
  };
  QObject::connect(interval_, &QComboBox::currentIndexChanged, dialog_.get(), userDefinedUsed);
  // The signal reports changes only, so the row's first state is set by hand.
  userDefinedUsed(interval_->currentIndex());

  dialog_->SetCheck([this]() -> std::optional<std::string> {
    // The mode index lives outside the model and has to be passed in before Send() builds the
    // command.
    model_.SelectReturnMode(modeIndex_);
    commands::SmsCommandResult result = model_.Send();
    command_ = result.command;
    if (command_) return std::nullopt;
    // No tracker chosen gives no message: nothing is sent and the dialog stays as it is.
    return result.message;
  });
  QObject::connect(dialog_.get(), &QDialog::rejected, dialog_.get(), [this] { command_.reset(); });
}

void SendCommandDialog::ShowReturnModes() {
  // Clearing and refilling move the current index through passing values such as -1, which
  // listeners should not see.
  const QSignalBlocker quiet(mode_);
  mode_->clear();
  for (const auto& mode : model_.ReturnModes()) mode_->addItem(QString::fromStdString(mode));
  mode_->setCurrentIndex(model_.SelectedReturnMode());
}

}  // namespace norvane::app
