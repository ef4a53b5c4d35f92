/*
 * Puts icons from the system theme on menu commands and on single buttons. Commands are matched by
 * their visible text against a fixed table, so renaming a menu entry without changing its row here
 * loses the icon.
 */
#include "app/command_icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QIcon>

namespace norvane::app {
namespace {

struct CommandIcon {
  const char* menuText;  // without the access-key "&"
  const char* iconName;
};

const CommandIcon kCommandIcons[] = {
    {"Basic Setup", "document-properties"},
    {"Exit", "application-exit"},
    {"Tracker Management", "system-users"},
    {"KV-310 Setup", "preferences-system"},
    {"KV-220 Setup", "preferences-system"},
    {"Update KV-310 Firmware", "system-software-update"},
    {"KV-310 EPO Upload", "document-send"},
    {"Database...", "drive-harddisk"},
    {"Send Command by Skype", "mail-send"},
    {"Start GPRS Service", "media-playback-start"},
    {"Stop GPRS Service", "media-playback-stop"},
    {"GPRS Commands...", "mail-send-receive"},
    {"About Norvane...", "help-about"},
};

}  // namespace

void GiveCommandsIcons(const QList<QAction*>& commands) {
  for (QAction* command : commands) {
    // Works on a copy, so the command keeps its access key: "E&xit" is looked up as "Exit".
    const QString text = QString(command->text()).remove(QLatin1Char('&'));
    for (const CommandIcon& entry : kCommandIcons) {
      // The match is exact, including case and trailing dots: "Database" would not find
      // "Database...".
      if (text == QLatin1String(entry.menuText)) command->setIcon(QIcon::fromTheme(QString::fromLatin1(entry.iconName)));
    }
  }
}

void GiveButtonIcon(QAbstractButton* button, const char* iconName) {
  button->setIcon(QIcon::fromTheme(QString::fromLatin1(iconName)));
}

}  // namespace norvane::app
