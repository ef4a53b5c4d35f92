#pragma once
// A small frameless, top-most notice that shows a text over a picture for a
// while and then goes away by itself (the geofence alarm and logon notices).
//
// Style bits: 1 fade in (500 ms), 2 fade out (300 ms), 8 centred on the
// screen, 16 centred on the parent window; otherwise it sits in the lower
// right corner of the screen. Bit 4 (drop shadow) is the window manager's.
//
// Thread contract: window thread only. The notice deletes itself after hiding.
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace norvane::app {

inline constexpr int kPopupDefaultDisplayMs = 2000;
inline constexpr int kPopupFadeInMs = 500;
inline constexpr int kPopupFadeOutMs = 300;
inline constexpr int kPopupTextTopPx = 50;

class PopupNotice : public QWidget {
  Q_OBJECT
 public:
  enum Style { kFadeIn = 1, kFadeOut = 2, kShadow = 4, kCenterScreen = 8, kCenterParent = 16 };

  PopupNotice(QWidget* parent, const QString& text, int displayMs = kPopupDefaultDisplayMs, int style = 0);

  // The picture; pixels of `transparent` are cut out (an invalid colour keeps them).
  void SetBitmap(const QPixmap& bitmap, const QColor& transparent = QColor());
  // Point size in tenths; style bits: 1 bold, 2 italic, 4 underline.
  void SetTextFont(const QString& face, int tenthsOfPoint, int styleBits);
  void SetText(const QString& text);
  void SetTextColor(const QColor& colour) { textColour_ = colour; update(); }
  const QString& text() const { return text_; }
  int displayMs() const { return displayMs_; }

  // Shows without taking the focus, and hides after the display time.
  void ShowNotice();
  void HideNotice();
  // Shows `text` instead and starts the display time again.
  void Replace(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Place();

  QString text_;
  QPixmap bitmap_;
  QColor textColour_ = Qt::white;
  int displayMs_;
  int style_;
  QTimer displayTimer_;
};

// The picture of the alarm notices, drawn here: a dark rounded panel with a red band.
QPixmap AlarmNoticePicture();

}  // namespace norvane::app
