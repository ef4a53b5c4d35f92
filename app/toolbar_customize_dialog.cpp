/*
 * Shows one tick box per command and reads the ticks back. The dialog changes neither the actions
 * nor the toolbar; the caller applies chosen() after the dialog is accepted.
 */
#include "app/toolbar_customize_dialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace norvane::app {

ToolbarCustomizeDialog::ToolbarCustomizeDialog(const QList<QAction*>& commands, const QList<QAction*>& shown,
                                               QWidget* parent)
    : QDialog(parent), commands_(commands), list_(new QListWidget(this)) {
  setWindowTitle(QStringLiteral("Customize"));
  // Items are added in command order, so row n stands for commands_[n]; chosen relies on this.
  for (QAction* command : commands_) {
    // Menu texts carry "&" for their access keys; the list shows the plain name.
    auto* item = new QListWidgetItem(command->icon(), command->text().remove(QLatin1Char('&')), list_);
    // These flags leave out selecting, editing and dragging, so the user can only tick, and the
    // rows keep their order.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(shown.contains(command) ? Qt::Checked : Qt::Unchecked);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  layout->addWidget(buttons);
}

QList<QAction*> ToolbarCustomizeDialog::chosen() const {
  QList<QAction*> ticked;
  // The result follows the command order, not the order of ticking.
  for (int row = 0; row < list_->count(); ++row)
    if (list_->item(row)->checkState() == Qt::Checked) ticked.append(commands_[row]);
  return ticked;
}

}  // namespace norvane::app
