#include "app/device/config_file_actions.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSaveFile>
#include <QWidget>

#include "app/user_notices.h"

namespace norvane::app {
namespace {

const QString kFileFilter = QStringLiteral("Tracker configuration (*.ini);;All files (*)");
constexpr qint64 kMaxFileBytes = 64 * 1024;  // a configuration is a few hundred bytes

}  // namespace

ConfigFileActions::ConfigFileActions(QWidget* sheet, UserNotices& notices, std::function<std::string()> render,
                                     std::function<std::optional<std::string>(const std::string&)> apply)
    : sheet_(sheet), notices_(notices), render_(std::move(render)), apply_(std::move(apply)) {}

QHBoxLayout* ConfigFileActions::ButtonRow(QDialogButtonBox* buttons) {
  auto* save = new QPushButton(QStringLiteral("Save..."), sheet_);
  auto* load = new QPushButton(QStringLiteral("Load..."), sheet_);
  auto* row = new QHBoxLayout;
  row->addWidget(save);
  row->addWidget(load);
  row->addStretch();
  row->addWidget(buttons);
  QObject::connect(save, &QPushButton::clicked, sheet_, [this] {
    const QString path = QFileDialog::getSaveFileName(sheet_, QStringLiteral("Save configuration"), {}, kFileFilter);
    if (!path.isEmpty()) SaveTo(path);
  });
  QObject::connect(load, &QPushButton::clicked, sheet_, [this] {
    const QString path = QFileDialog::getOpenFileName(sheet_, QStringLiteral("Load configuration"), {}, kFileFilter);
    if (!path.isEmpty()) LoadFrom(path);
  });
  return row;
}

bool ConfigFileActions::SaveTo(const QString& path) {
  const QByteArray text = QByteArray::fromStdString(render_());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    notices_.ShowMessage(QStringLiteral("Cannot save the configuration to %1: %2").arg(path, file.errorString()),
                         sheet_->windowTitle());
    return false;
  }
  return true;
}

bool ConfigFileActions::LoadFrom(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    notices_.ShowMessage(QStringLiteral("Cannot load %1: %2").arg(path, file.errorString()), sheet_->windowTitle());
    return false;
  }
  if (file.size() > kMaxFileBytes) {
    notices_.ShowMessage(QStringLiteral("Cannot load %1: it is too large for a tracker configuration").arg(path),
                         sheet_->windowTitle());
    return false;
  }
  if (const std::optional<std::string> problem = apply_(file.readAll().toStdString())) {
    notices_.ShowMessage(QStringLiteral("Cannot load %1: %2").arg(path, QString::fromStdString(*problem)),
                         sheet_->windowTitle());
    return false;
  }
  return true;
}

}  // namespace norvane::app
