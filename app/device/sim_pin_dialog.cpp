/*
 * Asks for a PIN in a modal dialog and returns it as an optional. AskSimPinCode keeps the dialog
 * on the stack, so the text must be read before it returns and the edit is destroyed.
 */
#include "app/device/sim_pin_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace norvane::app {

SimPinDialog::SimPinDialog(QWidget* parent) : QDialog(parent), pin_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Enter SIM PIN code"));
  pin_->setEchoMode(QLineEdit::Password);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("SIM PIN code :"), pin_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &SimPinDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SimPinDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Please enter the password of SIM PIN code"), this));
  layout->addLayout(form);
  layout->addWidget(buttons);
}

std::string SimPinDialog::pin() const { return pin_->text().toStdString(); }

std::optional<std::string> AskSimPinCode(QWidget* parent) {
  SimPinDialog dialog(parent);
  // Only Cancel or closing gives nullopt. OK with an empty edit gives an engaged optional holding
  // an empty string, so callers must tell the two apart.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.pin();
}

}  // namespace norvane::app
