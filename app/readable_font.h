#pragma once
// A font asked for by family that is sure to draw letters. Fontconfig answers
// a family it does not have with its nearest match, and on a desktop with the
// URW fonts that match for "Impact" is a dingbat font: the alarm text came out
// as symbols. A family that resolves to a font without Latin script gives way
// to the system's own font, bold.
#include <QFont>
#include <QString>

namespace norvane::app {

QFont ReadableFont(const QString& family, qreal points);

}  // namespace norvane::app
