#pragma once
// UserNotices as non-modal message boxes.
//
// A box opens without a nested event loop, so reports keep being stored while
// it is shown. While a box with the same caption and text is still open, the
// same notice is not stacked again: a map that keeps failing the same call at
// ten reports a second would otherwise bury the window in boxes.
//
// Thread contract: window thread only.
#include <memory>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "app/user_notices.h"

namespace norvane::app {

class MessageBoxNotices : public UserNotices {
 public:
  explicit MessageBoxNotices(QWidget* parent) : parent_(parent) {}
  void ShowMessage(const QString& text, const QString& caption) override;
  // Modal: the answer is needed before the caller goes on.
  bool AskYesNo(const QString& text, const QString& caption) override;

 private:
  QPointer<QWidget> parent_;
  QSet<QString> open_;
  // Context of the box connections: they end with this object.
  std::unique_ptr<QObject> guard_ = std::make_unique<QObject>();
};

}  // namespace norvane::app
