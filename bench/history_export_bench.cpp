// GPX, CSV (or KML) export of a large query result through the format choice
// the command line and the desktop use: time to write 1,000,000 records and
// how much the process grows meanwhile (it should not: records are streamed).
//
// usage: history_export_bench gpx|csv|kml [RECORDS] [OUTPUT_DIR]
#include <cstdio>
#include <optional>

#include "bench/export_bench_support.h"
#include "map/history_export.h"

namespace {

constexpr int kTimeZone = 8;

}  // namespace

int main(int argc, char** argv) {
  const std::optional<norvane::ExportFormat> format = argc > 1 ? norvane::ExportFormatNamed(argv[1]) : std::nullopt;
  if (!format) {
    std::fprintf(stderr, "usage: history_export_bench gpx|csv|kml [RECORDS] [OUTPUT_DIR]\n");
    return 2;
  }
  return norvane::bench::RunExportBench(
      "history_export_bench", argc, argv, 2, [&](const norvane::ReportPageSource& pages, const std::string& path) {
        return norvane::ExportHistory(*format, pages, path, kTimeZone);
      });
}
