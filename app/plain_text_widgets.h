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
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>

namespace norvane::app {

inline QLabel* PlainLabel(QWidget* parent, const QString& text = {}) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Room beside a title for the window manager's icon and buttons, which Qt's own
// allowance for the title leaves too small on common desktops.
inline constexpr int kTitleBarButtonsWidth = 160;

// A box is at least as wide as its title, so the window manager never cuts the title off.
inline void FitTitle(QMessageBox* box) {
  auto* grid = qobject_cast<QGridLayout*>(box->layout());
  if (grid == nullptr) return;
  const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
  const int width = title.horizontalAdvance(box->windowTitle()) + kTitleBarButtonsWidth;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

// The caller owns the box (or gives it to its parent with Qt::WA_DeleteOnClose).
inline QMessageBox* PlainMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                    QMessageBox::StandardButtons buttons, QWidget* parent) {
  auto* box = new QMessageBox(icon, caption, QString(), buttons, parent);
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  FitTitle(box);
  return box;
}

}  // namespace norvane::app
