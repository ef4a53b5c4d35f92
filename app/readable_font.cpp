#include "app/readable_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QList>

namespace norvane::app {

QFont ReadableFont(const QString& family, qreal points) {
  QFont font(family);
  font.setPointSizeF(points);
  // A dingbat font claims Latin too (its glyphs sit on Latin code points); Symbol gives it away.
  const QList<QFontDatabase::WritingSystem> scripts = QFontDatabase::writingSystems(QFontInfo(font).family());
  if (scripts.contains(QFontDatabase::Latin) && !scripts.contains(QFontDatabase::Symbol)) return font;
  QFont fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  fallback.setPointSizeF(points);
  fallback.setBold(true);
  return fallback;
}

}  // namespace norvane::app
