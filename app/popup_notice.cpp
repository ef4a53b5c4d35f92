/*
 * Draws a small notice window and runs it from showing to closing. ShowNotice places the window,
 * shows it and starts the display timer, whose end leads to HideNotice and a close, at once or
 * after a fade. Closing deletes the object, so a pointer kept elsewhere must allow for that.
 * paintEvent draws the picture first and the text over it.
 */
#include "app/popup_notice.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

#include "app/readable_font.h"

namespace norvane::app {
namespace {

constexpr int kPictureWidthPx = 320;
constexpr int kPictureHeightPx = 160;
constexpr int kScreenMarginPx = 10;

}  // namespace

QPixmap AlarmNoticePicture() {
  QPixmap picture(kPictureWidthPx, kPictureHeightPx);
  // A new pixmap has undefined content, and the corners outside the rounded panel are never
  // painted.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath panel;
  // The half-pixel inset makes the outline run from 0.5 to 319.5 across, so its smoothed edge
  // stays inside the picture.
  panel.addRoundedRect(QRectF(0.5, 0.5, kPictureWidthPx - 1, kPictureHeightPx - 1), 12, 12);
  painter.fillPath(panel, QColor(32, 36, 44));
  // The clip rounds the upper corners of the band, which is filled as a plain rectangle.
  painter.setClipPath(panel);
  painter.fillRect(QRect(0, 0, kPictureWidthPx, 40), QColor(196, 32, 32));
  painter.setPen(Qt::white);
  painter.setFont(QFont(QStringLiteral("Sans"), 12, QFont::Bold));
  painter.drawText(QRect(0, 0, kPictureWidthPx, 40), Qt::AlignCenter, QStringLiteral("Norvane"));
  return picture;
}

PopupNotice::PopupNotice(QWidget* parent, const QString& text, int displayMs, int style)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      text_(text),
      displayMs_(displayMs),
      style_(style) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Lets the transparent corners of the picture show what lies behind the window.
  setAttribute(Qt::WA_TranslucentBackground);
  setObjectName(QStringLiteral("SplashScreenExClass"));
  SetBitmap(AlarmNoticePicture());
  displayTimer_.setSingleShot(true);
  connect(&displayTimer_, &QTimer::timeout, this, &PopupNotice::HideNotice);
}

void PopupNotice::SetBitmap(const QPixmap& bitmap, const QColor& transparent) {
  bitmap_ = bitmap;
  if (transparent.isValid()) bitmap_.setMask(bitmap_.createMaskFromColor(transparent, Qt::MaskInColor));
  // The window takes the picture's size but not a new position, since only ShowNotice calls Place.
  setFixedSize(bitmap_.size());
  update();
}

void PopupNotice::SetTextFont(const QString& face, int tenthsOfPoint, int styleBits) {
  QFont font = ReadableFont(face, tenthsOfPoint / 10.0);
  // Bold is only switched on, so without bit 1 the weight from ReadableFont stays; italic and
  // underline are set either way. A size of 105 means 10.5 points.
  if ((styleBits & 1) != 0) font.setBold(true);
  font.setItalic((styleBits & 2) != 0);
  font.setUnderline((styleBits & 4) != 0);
  setFont(font);
}

void PopupNotice::SetText(const QString& text) {
  text_ = text;
  update();
}

void PopupNotice::Place() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // On the fallback area of 1024 by 768 a 320 by 160 notice lands at 693, 597, because right() and
  // bottom() are 1023 and 767.
  QPoint at(area.right() - width() - kScreenMarginPx, area.bottom() - height() - kScreenMarginPx);
  if (style_ & kCenterScreen) at = area.center() - rect().center();
  // Tested last, so it wins over the screen centre: with both bits set (24) a notice without a
  // parent falls back to the screen centre.
  if ((style_ & kCenterParent) && parentWidget()) {
    at = parentWidget()->mapToGlobal(parentWidget()->rect().center()) - rect().center();
  }
  move(at);
}

void PopupNotice::ShowNotice() {
  Place();
  if (style_ & kFadeIn) {
    // Set before show, so the notice does not flash at full strength first.
    setWindowOpacity(0.0);
    show();
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kPopupFadeInMs);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  } else {
    show();
  }
  // The fade-in counts towards the display time: of 2000 ms, 500 are spent fading in.
  displayTimer_.start(displayMs_);
}

void PopupNotice::Replace(const QString& text) {
  SetText(text);
  // Starts the full time again: a 2000 ms notice replaced after 1500 ms hides at 3500.
  displayTimer_.start(displayMs_);
}

void PopupNotice::HideNotice() {
  if (!(style_ & kFadeOut)) {
    close();
    return;
  }
  // With no start value the animation begins at the present opacity, and close waits for its end
  // because closing deletes the window.
  auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
  fade->setDuration(kPopupFadeOutMs);
  fade->setEndValue(0.0);
  connect(fade, &QPropertyAnimation::finished, this, &QWidget::close);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void PopupNotice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, bitmap_);
  painter.setPen(textColour_);
  painter.setFont(font());
  const QRect textArea(0, kPopupTextTopPx, width(), height() - kPopupTextTopPx);
  // Text that wraps to more lines than fit runs past the area instead of being cut at its edge.
  painter.drawText(textArea, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextDontClip, text_);
}

}  // namespace norvane::app
