#include "app/icon_theme.h"

#include <QIcon>
#include <QStandardPaths>

namespace norvane::app {
namespace {

// A standard name every theme with command icons has.
const char* const kProbeIcon = "application-exit";
// Installed by scripts/setup (Adwaita); the others where a desktop brought them.
const char* const kInstalledThemes[] = {"Adwaita", "breeze", "Tango"};

// The offscreen platform searches only the resources: the system's icon folders join them.
void SearchSystemIconFolders() {
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& folder :
       QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
    if (!paths.contains(folder)) paths.append(folder);
  QIcon::setThemeSearchPaths(paths);
  if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

}  // namespace

void UseInstalledIconTheme() {
  const QString probe = QString::fromLatin1(kProbeIcon);
  const QString own = QIcon::themeName();
  if (!own.isEmpty() && QIcon::hasThemeIcon(probe)) return;
  SearchSystemIconFolders();
  if (!own.isEmpty() && QIcon::hasThemeIcon(probe)) return;
  for (const char* theme : kInstalledThemes) {
    QIcon::setThemeName(QString::fromLatin1(theme));
    if (QIcon::hasThemeIcon(probe)) return;
  }
  QIcon::setThemeName(own);
}

}  // namespace norvane::app
