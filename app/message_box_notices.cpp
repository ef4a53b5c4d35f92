/*
 * Shows messages in boxes that do not hold up the caller and questions in one that does, and
 * remembers the open messages by key.
 */
#include "app/message_box_notices.h"

#include <memory>

#include "app/plain_text_widgets.h"

namespace norvane::app {

void MessageBoxNotices::ShowMessage(const QString& text, const QString& caption) {
  // The null character keeps the two parts apart: "ab" with "c" and "a" with "bc" give different
  // keys.
  const QString key = caption + QChar(0) + text;
  if (open_.contains(key)) return;
  open_.insert(key);
  QMessageBox* box = PlainMessageBox(QMessageBox::Information, caption, text, QMessageBox::Ok, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Once the box is gone its key is free, and the same notice can appear again.
  QObject::connect(box, &QObject::destroyed, guard_.get(), [this, key] { open_.remove(key); });
  box->open();
}

bool MessageBoxNotices::AskYesNo(const QString& text, const QString& caption) {
  const std::unique_ptr<QMessageBox> box(
      PlainMessageBox(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent_));
  box->setDefaultButton(QMessageBox::No);
  return box->exec() == QMessageBox::Yes;
}

}  // namespace norvane::app
