#pragma once
// A small modal dialog of labelled fields bound to the members of a command
// model: lists to an index, numbers to an int, texts to a string. On "OK" the
// fields are written into the members and the dialog's check runs; a check
// that fails shows its message and keeps the dialog open, so nothing is sent.
//
// The bound members belong to the caller's model and must outlive the dialog.
//
// Thread contract: window thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "protocol/commands/number_range.h"

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace norvane::app {

class UserNotices;

inline constexpr const char* kCommandDialogCaption = "Norvane";

class CommandFormDialog : public QDialog {
  Q_OBJECT
 public:
  // The check runs after the fields are stored: nothing to accept, else the
  // dialog stays open and the message, when there is one, is shown.
  using Check = std::function<std::optional<std::string>()>;

  CommandFormDialog(const QString& title, UserNotices& notices, QWidget* parent = nullptr);

  QComboBox* AddList(const QString& label, const std::vector<QString>& entries, int* index);
  // A number that is not a whole number in `range` is refused with the range message.
  QLineEdit* AddNumber(const QString& label, const QString& unit, int* value, commands::NumberRange range);
  QLineEdit* AddText(const QString& label, std::string* value);
  void SetCheck(Check check) { check_ = std::move(check); }
  // The text of the button that runs Ok() ("OK" unless a dialog names it otherwise).
  void SetOkText(const QString& text);

  // The row of the field (label, editor, unit) follows the editor's enabled state.
  static void SetRowEnabled(QWidget* editor, bool enabled);
  // "OK" as the operator presses it.
  void Ok();

 private:
  // Stores every field; false after a refused number, whose message has been shown.
  bool Store();

  UserNotices& notices_;
  QFormLayout* form_;
  QPushButton* ok_;
  std::vector<std::function<bool()>> stores_;
  Check check_;
};

}  // namespace norvane::app
