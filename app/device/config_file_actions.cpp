/*
 * Moves a configuration between a setup sheet and a file as text, with the model's own render,
 * apply and diff functions doing the conversion. Each button asks for a path and passes it to
 * SaveTo, LoadFrom or CompareWith. Loading hands the whole text to apply, while comparing runs
 * diff, lets the operator choose keys and applies a smaller text built from them.
 */
#include "app/device/config_file_actions.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QWidget>

#include "app/device/config_compare_dialog.h"
#include "app/user_notices.h"

namespace norvane::app {
namespace {

const QString kFileFilter = QStringLiteral("Tracker configuration (*.ini);;All files (*)");
// That is 65536 bytes; a file of exactly this size is still read, one byte more is refused.
constexpr qint64 kMaxFileBytes = 64 * 1024;  // a configuration is a few hundred bytes

// Cancel gives nullopt, whereas OK with no row ticked gives an empty list; CompareWith treats both
// as nothing taken.
std::optional<std::vector<std::string>> AskWithDialog(QWidget* sheet, const QString& fileName,
                                                      const std::vector<device::ConfigDifference>& differences) {
  ConfigCompareDialog dialog(fileName, differences, sheet);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.TickedKeys();
}

}  // namespace

ConfigFileActions::ConfigFileActions(QWidget* sheet, UserNotices& notices, SheetConfigText text)
    : sheet_(sheet), notices_(notices), text_(std::move(text)) {}

QHBoxLayout* ConfigFileActions::ButtonRow(QDialogButtonBox* buttons) {
  auto* row = new QHBoxLayout;
  const auto add = [&](const char* label, const char* title, bool saving, std::function<void(const QString&)> act) {
    auto* button = new QPushButton(QString::fromUtf8(label), sheet_);
    row->addWidget(button);
    // The title is kept as a bare pointer, which works because the calls below pass string
    // literals. The handler also holds this, so the actions object must live as long as the
    // buttons can be clicked.
    QObject::connect(button, &QPushButton::clicked, sheet_, [this, title, saving, act = std::move(act)] {
      const QString path = saving ? QFileDialog::getSaveFileName(sheet_, QString::fromUtf8(title), {}, kFileFilter)
                                  : QFileDialog::getOpenFileName(sheet_, QString::fromUtf8(title), {}, kFileFilter);
      if (!path.isEmpty()) act(path);
    });
  };
  add("Save...", "Save configuration", true, [this](const QString& path) { SaveTo(path); });
  add("Load...", "Load configuration", false, [this](const QString& path) { LoadFrom(path); });
  add("Compare...", "Compare a configuration file with the tracker", false,
      [this](const QString& path) { CompareWith(path); });
  row->addStretch();
  row->addWidget(buttons);
  return row;
}

void ConfigFileActions::Tell(const QString& text) { notices_.ShowMessage(text, sheet_->windowTitle()); }

bool ConfigFileActions::SaveTo(const QString& path) {
  const QByteArray text = QByteArray::fromStdString(text_.render());
  QSaveFile file(path);
  // The tests run left to right and stop at the first failure, a short write included. QSaveFile
  // replaces the target only in commit(), so an earlier failure leaves an existing file at path
  // untouched.
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    Tell(QStringLiteral("Cannot save the configuration to %1: %2").arg(path, file.errorString()));
    return false;
  }
  return true;
}

std::optional<std::string> ConfigFileActions::ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    Tell(QStringLiteral("Cannot load %1: %2").arg(path, file.errorString()));
    return std::nullopt;
  }
  if (file.size() > kMaxFileBytes) {
    Tell(QStringLiteral("Cannot load %1: it is too large for a tracker configuration").arg(path));
    return std::nullopt;
  }
  return file.readAll().toStdString();
}

bool ConfigFileActions::LoadFrom(const QString& path) {
  const std::optional<std::string> text = ReadFile(path);
  if (!text) return false;
  // A value here means failure: apply returns the problem text, or nothing on success.
  if (const std::optional<std::string> problem = text_.apply(*text)) {
    Tell(QStringLiteral("Cannot load %1: %2").arg(path, QString::fromStdString(*problem)));
    return false;
  }
  return true;
}

bool ConfigFileActions::CompareWith(const QString& path, ChooseKeys choose) {
  const std::optional<std::string> text = ReadFile(path);
  if (!text) return false;
  std::string problem;
  const std::vector<device::ConfigDifference> differences = text_.diff(*text, problem);
  // Looked at before the list, because a bad text with an empty list would otherwise be reported
  // as matching the tracker.
  if (!problem.empty()) {
    Tell(QStringLiteral("Cannot load %1: %2").arg(path, QString::fromStdString(problem)));
    return false;
  }
  const QString fileName = QFileInfo(path).fileName();
  if (differences.empty()) {
    Tell(QStringLiteral("%1 holds the same values as the tracker.").arg(fileName));
    return false;
  }
  const std::optional<std::vector<std::string>> keys =
      choose ? choose(fileName, differences) : AskWithDialog(sheet_, fileName, differences);
  if (!keys || keys->empty()) return false;
  // Only the ticked keys, each with the file's value.
  std::string ticked;
  for (const device::ConfigDifference& d : differences) {
    // A key k with file value 5 adds the line "k = 5". A key that was not chosen is missing from
    // the text, so the sheet keeps its own value for it.
    if (std::find(keys->begin(), keys->end(), d.key) != keys->end()) ticked += d.key + " = " + d.fileValue + "\n";
  }
  if (const std::optional<std::string> refused = text_.apply(ticked)) {
    Tell(QStringLiteral("Cannot load %1: %2").arg(path, QString::fromStdString(*refused)));
    return false;
  }
  return true;
}

}  // namespace norvane::app
