/*
 * Drives one export from pages to file: it totals the records, has the factory open a writer,
 * feeds it page by page and finishes it. Both error types end in the same failed result, which
 * keeps the output path.
 */
#include "map/export_run.h"

#include "map/export_file.h"
#include "map/xml_exception.h"

namespace norvane {
namespace {

ExportResult Failed(ExportResult result, std::string message) {
  result.message = std::move(message);
  return result;
}

}  // namespace

ExportResult RunExport(const ReportPageSource& pages, const std::string& outputPath, std::string_view okMessage,
                       const ReportFileWriterFactory& open, const ExportProgress& progress) {
  ExportResult result;
  // Returns before `open` runs, so no file is touched and outputPath stays empty.
  if (pages.PageCount() == 0) return Failed(std::move(result), kNoDataForExportMessage);
  result.outputPath = outputPath;
  size_t total = 0;
  for (size_t i = 0; i < pages.PageCount(); ++i) total += pages.Page(i).size();

  try {
    // Lives inside the try, so an exception destroys the writer, and with it any uncommitted file
    // it owns, before the result is built.
    const std::unique_ptr<ReportFileWriter> writer = open(outputPath);
    size_t written = 0;
    for (size_t i = 0; i < pages.PageCount(); ++i) {
      for (const PositionReport& report : pages.Page(i)) writer->Write(report);
      written += pages.Page(i).size();
      if (progress) progress(written, total);
    }
    writer->Finish();
  } catch (const CXMLException& error) {
    return Failed(std::move(result), error.message());
  } catch (const ExportFileError& error) {
    return Failed(std::move(result), error.what());
  }
  result.written = true;
  result.message = okMessage;
  return result;
}

}  // namespace norvane
