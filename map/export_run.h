#pragma once
// The walk every history export shares: refuse an empty result, stream the
// pages in query order to one format's writer, report progress after each
// page, and turn a file failure into a result instead of an exception.
//
// Thread contract: one thread at a time.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "map/report_page_source.h"

namespace norvane {

inline constexpr const char* kNoDataForExportMessage = "No data for export";

// Called after each page with the records written so far and the total.
using ExportProgress = std::function<void(size_t written, size_t total)>;

struct ExportResult {
  bool written = false;
  std::string message;     // the format's OK message, kNoDataForExportMessage or the file's error text
  std::string outputPath;  // the file written (or that could not be written)
};

// One format's output, open on its file: Write() for each report, then Finish() to complete the file
// and commit it. Both throw ExportFileError or CXMLException on a file error.
class ReportFileWriter {
 public:
  virtual ~ReportFileWriter() = default;
  virtual void Write(const PositionReport& report) = 0;
  virtual void Finish() = 0;
};

using ReportFileWriterFactory = std::function<std::unique_ptr<ReportFileWriter>(const std::string& outputPath)>;

// Opens `outputPath` through `open` and writes every record of `pages` to it.
ExportResult RunExport(const ReportPageSource& pages, const std::string& outputPath, std::string_view okMessage,
                       const ReportFileWriterFactory& open, const ExportProgress& progress);

}  // namespace norvane
