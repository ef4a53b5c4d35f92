#pragma once
// Transfer notices from a worker thread, shown on the window thread: each
// notice is queued to `target`'s thread, so the dialog's widgets are only
// touched there and the worker never waits for the user.
//
// Thread contract: the notice calls may come from any thread while `target`
// lives (its owner joins the worker first); the handlers run on `target`'s
// thread, and notices still queued when `target` goes are dropped with it.
#include <functional>
#include <string>

#include <QObject>

#include "device/transfer/transfer_notices.h"

namespace norvane::app {

class QueuedTransferNotices : public transfer::TransferNotices {
 public:
  struct Handlers {
    std::function<void(const transfer::TransferProgress& progress, const QString& status)> progress;
    std::function<void(const QString& status)> status;
    std::function<void(const QString& text)> message;
  };

  QueuedTransferNotices(QObject* target, Handlers handlers) : target_(target), handlers_(std::move(handlers)) {}

  void Progress(const transfer::TransferProgress& progress, const std::string& statusText) override {
    Post([this, progress, text = QString::fromStdString(statusText)] { handlers_.progress(progress, text); });
  }
  void Status(const std::string& text) override {
    Post([this, text = QString::fromStdString(text)] { handlers_.status(text); });
  }
  void Message(const std::string& text) override {
    Post([this, text = QString::fromStdString(text)] { handlers_.message(text); });
  }

 private:
  void Post(std::function<void()> call) {
    QMetaObject::invokeMethod(target_, std::move(call), Qt::QueuedConnection);
  }

  QObject* target_;
  Handlers handlers_;
};

}  // namespace norvane::app
