/*
 * Catches exceptions that escape an event handler and reports them, so the event loop carries on.
 * Qt delivers events through notify, which makes this override the one place to catch them for
 * handlers on the window thread.
 */
#include "app/guarded_application.h"

#include <exception>
#include <memory>

#include <QMessageBox>

#include "app/plain_text_widgets.h"

namespace norvane::app {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
  notice_ = [](const QString& text) {
    // The box has no parent to delete it, so the unique_ptr does.
    const std::unique_ptr<QMessageBox> box(
        PlainMessageBox(QMessageBox::Critical, QStringLiteral("Norvane"), text, QMessageBox::Ok, nullptr));
    box->exec();
  };
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  // Holds a copy of the message, because the exception object is gone once its catch block ends.
  QString failure;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    failure = QString::fromStdString(error.what());
  } catch (...) {
    failure = QStringLiteral("an unknown error");
  }
  // Shown after the handler unwound: the message box runs an event loop of its own.
  notice_(QStringLiteral("The last action did not complete:\n%1\nNorvane goes on running; the GPRS service and "
                         "the stored reports are not affected. Try the action again, and if it fails again, "
                         "check the database and the log.")
              .arg(failure));
  // Reports the event as not handled, since its handler did not finish.
  return false;
}

}  // namespace norvane::app
