#pragma once
// What the export benchmarks share: a large paged query result, the process's
// memory, and the report of one export's time, file size and memory growth
// (which should not follow the number of records: exports stream page by page).
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "map/export_run.h"

namespace norvane::bench {

inline constexpr size_t kDefaultRecords = 1000000;
inline constexpr size_t kPageSize = 200;  // as the query tool pages its result

// Resident set size now, in KiB.
inline long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

inline std::vector<std::vector<PositionReport>> MakeResult(size_t records) {
  std::vector<std::vector<PositionReport>> pages;
  for (size_t i = 0; i < records; ++i) {
    if (pages.empty() || pages.back().size() == kPageSize) pages.emplace_back().reserve(kPageSize);
    PositionReport report;
    report.trackerName = "Truck 7";
    report.imei = "358899001234567";
    report.receiveDate = "2008/06/27";
    report.receiveTime = "13:05:09";
    report.gpsDate = "2008/06/27";
    report.gpsTime = "13:05:09";
    report.latitude = "25.0" + std::to_string(10000 + i % 90000);
    report.longitude = "121.5" + std::to_string(10000 + i % 90000);
    report.altitude = "45.5";
    report.speed = "18.50";
    pages.back().push_back(std::move(report));
  }
  return pages;
}

using BenchExport = std::function<ExportResult(const ReportPageSource& pages, const std::string& chosenPath)>;

// Runs `exportPages` over RECORDS records (argv[recordsArg], default a million)
// into DIR (argv[recordsArg + 1], default the temporary folder) and prints the figures.
inline int RunExportBench(const char* name, int argc, char** argv, int recordsArg, const BenchExport& exportPages) {
  const size_t records = argc > recordsArg ? std::strtoull(argv[recordsArg], nullptr, 10) : kDefaultRecords;
  const std::filesystem::path dir = argc > recordsArg + 1 ? argv[recordsArg + 1] : std::filesystem::temp_directory_path();
  const auto pages = MakeResult(records);
  const long residentBefore = ResidentKiB();
  const long peakBefore = PeakKiB();

  const auto start = std::chrono::steady_clock::now();
  const ExportResult result = exportPages(PageListSource(pages), (dir / name).string());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (!result.written) {
    std::fprintf(stderr, "%s: %s %s\n", name, result.message.c_str(), result.outputPath.c_str());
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

}  // namespace norvane::bench
