/*
 * Puts up a modal box naming the command and returns once it is closed.
 */
#include "app/not_available.h"

#include <QMessageBox>

namespace norvane::app {

void ShowNotAvailableYet(QWidget* parent, const QString& command) {
  QMessageBox::information(parent, QStringLiteral("Norvane"), QStringLiteral("%1 is not available yet.").arg(command));
}

}  // namespace norvane::app
