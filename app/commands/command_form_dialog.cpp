/*
 * Builds a form whose fields write straight into variables of the caller. Each Add method creates
 * an editor, adds its row and appends a closure to stores_ that later copies the editor into the
 * bound variable. Ok() runs these closures in the order the fields were added, then the optional
 * check, and accepts the dialog only when both pass.
 */
#include "app/commands/command_form_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/user_notices.h"

namespace norvane::app {
namespace {

// The label and unit widgets of a field's row, kept on the editor so the row can follow its state.
const char* const kLabelProperty = "norvaneRowLabel";
const char* const kUnitProperty = "norvaneUnitLabel";

// The label is kept as a QObject pointer in a dynamic property of the editor, where
// SetRowEnabled() finds it again. The editor must already have its parent, which the label shares.
QLabel* RowLabel(const QString& text, QWidget* editor) {
  auto* label = new QLabel(text, editor->parentWidget());
  label->setBuddy(editor);
  editor->setProperty(kLabelProperty, QVariant::fromValue(static_cast<QObject*>(label)));
  return label;
}

}  // namespace

CommandFormDialog::CommandFormDialog(const QString& title, UserNotices& notices, QWidget* parent)
    : QDialog(parent), notices_(notices), form_(new QFormLayout) {
  setWindowTitle(title);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &CommandFormDialog::Ok);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form_);
  layout->addWidget(buttons);
}

QComboBox* CommandFormDialog::AddList(const QString& label, const std::vector<QString>& entries, int* index) {
  auto* combo = new QComboBox(this);
  for (const QString& entry : entries) combo->addItem(entry);
  combo->setCurrentIndex(*index);
  form_->addRow(RowLabel(label, combo), combo);
  // A list choice is not refused: the current row is written as it is, which is -1 when the list
  // is empty.
  stores_.push_back([combo, index] {
    *index = combo->currentIndex();
    return true;
  });
  return combo;
}

QLineEdit* CommandFormDialog::AddNumber(const QString& label, const QString& unit, int* value,
                                        commands::NumberRange range) {
  auto* edit = new QLineEdit(QString::number(*value), this);
  if (unit.isEmpty()) {
    form_->addRow(RowLabel(label, edit), edit);
  } else {
    auto* row = new QHBoxLayout;
    auto* unitLabel = new QLabel(unit, this);
    row->addWidget(edit, 1);
    row->addWidget(unitLabel);
    form_->addRow(RowLabel(label, edit), row);
    edit->setProperty(kUnitProperty, QVariant::fromValue(static_cast<QObject*>(unitLabel)));
  }
  stores_.push_back([this, edit, value, range] {
    if (!edit->isEnabled()) return true;  // a field the choice does not use keeps its value
    bool whole = false;
    // Spaces around the number are accepted, while an empty text, "1.5" or "12a" clears `whole`.
    // The 64-bit result is narrowed to int only after the range check.
    const qlonglong number = edit->text().trimmed().toLongLong(&whole);
    if (!whole || !range.Contains(number)) {
      notices_.ShowMessage(QString::fromStdString(commands::RangeMessage(range)), QString::fromLatin1(kCommandDialogCaption));
      edit->setFocus();
      edit->selectAll();
      return false;
    }
    *value = static_cast<int>(number);
    return true;
  });
  return edit;
}

QLineEdit* CommandFormDialog::AddText(const QString& label, std::string* value) {
  auto* edit = new QLineEdit(QString::fromStdString(*value), this);
  form_->addRow(RowLabel(label, edit), edit);
  stores_.push_back([edit, value] {
    *value = edit->text().toStdString();
    return true;
  });
  return edit;
}

void CommandFormDialog::SetRowEnabled(QWidget* editor, bool enabled) {
  editor->setEnabled(enabled);
  for (const char* property : {kLabelProperty, kUnitProperty}) {
    // A property that was not set yields a null pointer and is skipped, so fields without a unit
    // need no special case.
    if (auto* widget = qobject_cast<QWidget*>(editor->property(property).value<QObject*>())) widget->setEnabled(enabled);
  }
}

void CommandFormDialog::SetOkText(const QString& text) { ok_->setText(text); }

bool CommandFormDialog::Store() {
  for (const auto& store : stores_) {
    // Stops at the first refusal. Fields added before it are already written and those after it
    // keep their old values; Cancel does not undo this, so the bound variables count only once the
    // dialog is accepted.
    if (!store()) return false;
  }
  return true;
}

void CommandFormDialog::Ok() {
  if (!Store()) return;
  // The check can read the bound variables, since they have just been stored. Without a check,
  // stored fields are enough to accept.
  const std::optional<std::string> problem = check_ ? check_() : std::nullopt;
  if (problem) {
    // An empty message also keeps the dialog open, but shows nothing.
    if (!problem->empty()) notices_.ShowMessage(QString::fromStdString(*problem), QString::fromLatin1(kCommandDialogCaption));
    return;
  }
  accept();
}

}  // namespace norvane::app
