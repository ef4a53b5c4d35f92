/*
 * Qt stacks override cursors, so shown_ lets only changes through and pairs each set with one
 * restore.
 */
#include "app/device/wait_cursor.h"

#include <QApplication>

namespace norvane::app {

void WaitCursor::Show(bool busy) {
  if (busy == shown_) return;
  shown_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace norvane::app
