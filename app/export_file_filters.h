#pragma once
// The save dialog's filters of the query result's Export: one per format,
// KML first so that the dialog opens on it as it always did.
//
// Thread contract: pure functions.
#include <QString>

#include "map/history_export.h"

namespace norvane::app {

// "KML FILE (*.KML *.kml);;GPX FILE (*.GPX *.gpx);;CSV FILE (*.CSV *.csv)".
QString ExportFileFilters();

// The format of the filter the operator left selected; KML for any other text.
ExportFormat ExportFormatOfFilter(const QString& selectedFilter);

}  // namespace norvane::app
