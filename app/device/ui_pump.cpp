/*
 * Handles waiting events for a short slice, checking for shutdown before and again after, since a
 * handled event may start it.
 */
#include "app/device/ui_pump.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace norvane::app {

bool PumpUiEvents() {
  if (QCoreApplication::closingDown()) return false;
  QCoreApplication::processEvents(QEventLoop::AllEvents, kPumpSliceMs);
  return !QCoreApplication::closingDown();
}

}  // namespace norvane::app
