#pragma once
// "Enter SIM PIN code": asks for the PIN of a locked SIM card. The PIN is
// typed hidden, as every secret is.
//
// Thread contract: window thread only.
#include <optional>
#include <string>

#include <QDialog>

class QLineEdit;

namespace norvane::app {

class SimPinDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SimPinDialog(QWidget* parent = nullptr);

  QLineEdit* pinEdit() { return pin_; }
  std::string pin() const;

 private:
  QLineEdit* pin_;
};

// The PIN typed after OK, nothing after Cancel.
std::optional<std::string> AskSimPinCode(QWidget* parent);

}  // namespace norvane::app
