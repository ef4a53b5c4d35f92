#pragma once
// Answers the modal dialogs a device dialog opens while a test drives it: a
// timer looks for the active modal widget and hands it to the handler
// registered for its type (Qt's nested exec() loops keep the timer running).
#include <functional>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace norvane::test {

class ModalDriver {
 public:
  static constexpr int kPollMs = 20;

  ModalDriver() {
    timer_.setInterval(kPollMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  // `handle` gets every modal dialog of type T once.
  template <typename T>
  void On(std::function<void(T*)> handle) {
    handlers_.push_back([handle](QWidget* widget) {
      if (auto* dialog = qobject_cast<T*>(widget)) {
        handle(dialog);
        return true;
      }
      return false;
    });
  }

  int handled() const { return handled_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == last_) return;
    for (const auto& handler : handlers_) {
      if (handler(modal)) {
        last_ = modal;
        ++handled_;
        return;
      }
    }
  }

  QTimer timer_;
  QPointer<QWidget> last_;
  std::vector<std::function<bool(QWidget*)>> handlers_;
  int handled_ = 0;
};

}  // namespace norvane::test
