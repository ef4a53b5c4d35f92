#pragma once
// KML export of a query result: one placemark per record, in query order,
// under kml (KML 2.1 namespace) and Document, written by the program's own
// XML writer in its layout (tabs, CR LF).
//
// The records are streamed page by page straight to the file, so memory does
// not grow with the number of records beyond the query result itself.
//
// Thread contract: one thread at a time (the desktop calls it on the main window's thread).
#include <string>
#include <string_view>

#include "map/export_run.h"

namespace norvane {

inline constexpr const char* kKmlNamespace = "http://earth.google.com/kml/2.1";
inline constexpr const char* kKmlSaveFilter = "KML FILE (*.KML)|*.KML|";
inline constexpr const char* kExportKmlOkMessage = "Export KML file OK !";

// The file the export writes for the path chosen in the save dialog: ".kml"
// is appended unless the name already ends with ".kml" in any case.
std::string KmlOutputPath(std::string_view chosenPath);

using KmlProgress = ExportProgress;
// message: kExportKmlOkMessage, kNoDataForExportMessage or the writer's error text.
using KmlExportResult = ExportResult;

// Writes `pages` to KmlOutputPath(chosenPath). Never throws for a file error:
// the writer's CXMLException text comes back in the result.
KmlExportResult ExportKml(const ReportPageSource& pages, std::string_view chosenPath,
                          const KmlProgress& progress = {});

}  // namespace norvane
