/*
 * Serves the backup's dialogue with Qt parts: messages go to the program's notices under one fixed
 * title, busy drives a wait cursor, and the PIN prompt opens over the parent window.
 */
#include "app/device/backup_read_ui.h"

#include "app/device/sim_pin_dialog.h"
#include "app/device/ui_pump.h"
#include "app/user_notices.h"

namespace norvane::app {

BackupReadUi::BackupReadUi(QWidget* parent, UserNotices& notices, QString title)
    : parent_(parent), notices_(notices), title_(std::move(title)) {}

void BackupReadUi::ShowMessage(const std::string& text) {
  notices_.ShowMessage(QString::fromStdString(text), title_);
}

void BackupReadUi::SetBusy(bool busy) { waitCursor_.Show(busy); }

std::optional<std::string> BackupReadUi::AskSimPin() { return AskSimPinCode(parent_); }

bool BackupReadUi::Pump() { return PumpUiEvents(); }

}  // namespace norvane::app
