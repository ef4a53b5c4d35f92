#pragma once
// The desktop's QApplication: the one place where an exception that a slot
// or an event handler let escape is caught. An exception crossing Qt's event
// loop ends the program; an unattended tracking centre must instead show what
// failed and keep taking reports.
#include <functional>

#include <QApplication>
#include <QString>

namespace norvane::app {

class GuardedApplication : public QApplication {
 public:
  // Shows the failure; by default a critical message box.
  using FailureNotice = std::function<void(const QString& text)>;

  GuardedApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  void SetFailureNotice(FailureNotice notice) { notice_ = std::move(notice); }

 private:
  FailureNotice notice_;
};

}  // namespace norvane::app
