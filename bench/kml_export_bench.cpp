// KML export of a large query result: time to write 1,000,000 placemarks and
// how much the process grows while writing them (it should not grow with the
// number of records: placemarks are streamed page by page).
//
// usage: kml_export_bench [RECORDS] [OUTPUT_DIR]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map/kml_export.h"

namespace {

constexpr size_t kDefaultRecords = 1000000;
constexpr size_t kPageSize = 200;  // as the query tool pages its result

// Resident set size now, in KiB.
long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::vector<std::vector<norvane::PositionReport>> MakeResult(size_t records) {
  std::vector<std::vector<norvane::PositionReport>> pages;
  for (size_t i = 0; i < records; ++i) {
    if (pages.empty() || pages.back().size() == kPageSize) pages.emplace_back().reserve(kPageSize);
    norvane::PositionReport report;
    report.trackerName = "Truck 7";
    report.imei = "358899001234567";
    report.receiveDate = "2008/06/27";
    report.receiveTime = "13:05:09";
    report.latitude = "25.0" + std::to_string(10000 + i % 90000);
    report.longitude = "121.5" + std::to_string(10000 + i % 90000);
    report.speed = "18.50";
    pages.back().push_back(std::move(report));
  }
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultRecords;
  const std::filesystem::path dir = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
  const auto pages = MakeResult(records);
  const long residentBefore = ResidentKiB();
  const long peakBefore = PeakKiB();

  const auto start = std::chrono::steady_clock::now();
  const norvane::KmlExportResult result =
      norvane::ExportKml(norvane::PageListSource(pages), (dir / "kml_export_bench").string());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (!result.written) {
    std::fprintf(stderr, "kml_export_bench: %s %s\n", result.message.c_str(), result.outputPath.c_str());
    return 1;
  }
  const auto bytes = std::filesystem::file_size(result.outputPath);
  std::filesystem::remove(result.outputPath);
  std::printf("records            %zu\n", records);
  std::printf("export seconds     %.3f\n", seconds);
  std::printf("file MiB           %.1f\n", static_cast<double>(bytes) / (1024.0 * 1024.0));
  std::printf("query result KiB   %ld (resident before the export)\n", residentBefore);
  std::printf("growth KiB         resident %+ld, peak %+ld\n", ResidentKiB() - residentBefore, PeakKiB() - peakBefore);
  return 0;
}
