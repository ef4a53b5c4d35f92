#pragma once
// Menu commands whose dialogs are not part of this version yet.
#include <QString>

class QWidget;

namespace norvane::app {

// "<command> is not available yet." in an information box.
void ShowNotAvailableYet(QWidget* parent, const QString& command);

}  // namespace norvane::app
