#pragma once
// Widgets for text that is data: tracker names and report fields, answers from
// a tracker or a server, file names. A QLabel or QMessageBox left on
// Qt::AutoText takes any text that looks like markup as rich text, so a
// tracker called "<img src=...>" or reporting "<h1>" as its altitude would be
// drawn as an image or a heading. These show every character as it is.
//
// Header only, so the device and command dialogs use it without linking the
// desktop library above them.
//
// Thread contract: window thread only.
#include <QLabel>
#include <QMessageBox>

namespace norvane::app {

inline QLabel* PlainLabel(QWidget* parent, const QString& text = {}) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The caller owns the box (or gives it to its parent with Qt::WA_DeleteOnClose).
inline QMessageBox* PlainMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons, QWidget* parent) {
  auto* box = new QMessageBox(icon, caption, QString(), buttons, parent);
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  return box;
}

}  // namespace norvane::app
