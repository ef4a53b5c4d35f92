#pragma once
// "Save..." and "Load..." of a setup sheet: the configuration the sheet shows,
// to and from a file in the text of norvane-cli device read/write, so that a
// tracker's configuration can be kept and given to it (or another) again.
// A file that cannot be loaded (another model, a bad line) leaves the sheet
// as it was and says why; a save is whole or not at all.
//
// Thread contract: window thread only.
#include <functional>
#include <optional>
#include <string>

#include <QString>

class QDialogButtonBox;
class QHBoxLayout;
class QWidget;

namespace norvane::app {

class UserNotices;

class ConfigFileActions {
 public:
  // `render`: the sheet's configuration as text. `apply`: applies a text over
  // what the sheet shows, or gives the problem and changes nothing.
  ConfigFileActions(QWidget* sheet, UserNotices& notices, std::function<std::string()> render,
                    std::function<std::optional<std::string>(const std::string&)> apply);

  // The sheet's bottom row: the two buttons (each asks for the file first) on
  // the left, the sheet's own `buttons` on the right.
  QHBoxLayout* ButtonRow(QDialogButtonBox* buttons);

  // What the buttons do once the file is chosen; false after a message.
  bool SaveTo(const QString& path);
  bool LoadFrom(const QString& path);

 private:
  QWidget* sheet_;
  UserNotices& notices_;
  std::function<std::string()> render_;
  std::function<std::optional<std::string>(const std::string&)> apply_;
};

}  // namespace norvane::app
