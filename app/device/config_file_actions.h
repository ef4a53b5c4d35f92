#pragma once
// "Save...", "Load..." and "Compare..." of a setup sheet: the configuration
// the sheet shows, to and from a file in the text of norvane-cli device
// read/write, so that a tracker's configuration can be kept, given to it (or
// another) again, or compared with a file key by key, taking only the ticked
// values. A file that cannot be loaded (another model, a bad line) leaves the
// sheet as it was and says why; a save is whole or not at all.
//
// Thread contract: window thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "device/config_text.h"

class QDialogButtonBox;
class QHBoxLayout;
class QWidget;

namespace norvane::app {

class UserNotices;

// The sheet's configuration as text, one model's way.
struct SheetConfigText {
  std::function<std::string()> render;
  // Applies a text over what the sheet shows, or gives the problem and changes nothing.
  std::function<std::optional<std::string>(const std::string& text)> apply;
  // The keys a text would change in what the sheet shows; a bad text gives its problem.
  std::function<std::vector<device::ConfigDifference>(const std::string& text, std::string& problem)> diff;
};

class ConfigFileActions {
 public:
  // Given the differences, the keys to take from the file, or nothing to take none.
  using ChooseKeys = std::function<std::optional<std::vector<std::string>>(
      const QString& fileName, const std::vector<device::ConfigDifference>& differences)>;

  ConfigFileActions(QWidget* sheet, UserNotices& notices, SheetConfigText text);

  // The sheet's bottom row: the buttons (each asks for the file first) on the
  // left, the sheet's own `buttons` on the right.
  QHBoxLayout* ButtonRow(QDialogButtonBox* buttons);

  // What the buttons do once the file is chosen; false after a message, or
  // when nothing was taken. Compare asks with the "Compare with tracker"
  // dialog unless `choose` is given.
  bool SaveTo(const QString& path);
  bool LoadFrom(const QString& path);
  bool CompareWith(const QString& path, ChooseKeys choose = {});

 private:
  std::optional<std::string> ReadFile(const QString& path);
  void Tell(const QString& text);

  QWidget* sheet_;
  UserNotices& notices_;
  SheetConfigText text_;
};

}  // namespace norvane::app
