// KML export of a large query result: time to write 1,000,000 placemarks and
// how much the process grows while writing them (it should not grow with the
// number of records: placemarks are streamed page by page).
//
// usage: kml_export_bench [RECORDS] [OUTPUT_DIR]
#include "bench/export_bench_support.h"
#include "map/kml_export.h"

int main(int argc, char** argv) {
  return norvane::bench::RunExportBench(
      "kml_export_bench", argc, argv, 1,
      [](const norvane::ReportPageSource& pages, const std::string& path) { return norvane::ExportKml(pages, path); });
}
