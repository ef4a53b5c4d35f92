#pragma once
// The menu and toolbar commands' icons, standard names of the system icon
// theme (see icon_theme.h).
//
// Thread contract: window thread only.
#include <QList>

class QAction;
class QAbstractButton;

namespace norvane::app {

// Gives each command whose menu text has an icon name its theme icon; others stay as they are.
void GiveCommandsIcons(const QList<QAction*>& commands);
// The theme icon of a standard name on a pane's button.
void GiveButtonIcon(QAbstractButton* button, const char* iconName);

}  // namespace norvane::app
