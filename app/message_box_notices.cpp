#include "app/message_box_notices.h"

#include <QMessageBox>

namespace norvane::app {

void MessageBoxNotices::ShowMessage(const QString& text, const QString& caption) {
  const QString key = caption + QChar(0) + text;
  if (open_.contains(key)) return;
  open_.insert(key);
  auto* box = new QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QObject::destroyed, guard_.get(), [this, key] { open_.remove(key); });
  box->open();
}

bool MessageBoxNotices::AskYesNo(const QString& text, const QString& caption) {
  return QMessageBox::question(parent_, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

}  // namespace norvane::app
