/*
 * Builds the save dialog's filter string and maps the chosen filter back to its format, both from
 * one table so that the two directions cannot disagree.
 */
#include "app/export_file_filters.h"

#include <QStringList>

namespace norvane::app {
namespace {

struct ExportFileFilter {
  ExportFormat format;
  const char* filter;
};

constexpr ExportFileFilter kFilters[] = {
    {ExportFormat::kKml, "KML FILE (*.KML *.kml)"},
    {ExportFormat::kGpx, "GPX FILE (*.GPX *.gpx)"},
    {ExportFormat::kCsv, "CSV FILE (*.CSV *.csv)"},
};

}  // namespace

QString ExportFileFilters() {
  QStringList filters;
  for (const ExportFileFilter& filter : kFilters) filters << QString::fromLatin1(filter.filter);
  return filters.join(QStringLiteral(";;"));
}

ExportFormat ExportFormatOfFilter(const QString& selectedFilter) {
  for (const ExportFileFilter& filter : kFilters) {
    // The whole text must match, including case and the pattern in brackets; "*.gpx" alone falls
    // through to KML.
    if (selectedFilter == QLatin1String(filter.filter)) return filter.format;
  }
  return ExportFormat::kKml;
}

}  // namespace norvane::app
