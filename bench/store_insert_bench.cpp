// Storing reports through the whole store layer: pooled connection,
// parameterised insert, commit. One report per commit (what the intake does
// for a lone report) and groups of reports per commit (group commit).
//
//   store_insert_bench [--backend sqlite|postgres] [--reports N] [--group G] [--trackers T]
// The reports come from T trackers in turn (50 unless told): the database's
// index work grows with the trackers a batch touches.
// PostgreSQL needs NORVANE_TEST_PG_HOST / NORVANE_TEST_PG_PORT (scripts/test's server).
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "store/position_log.h"
#include "tests/store/test_data_source.h"

namespace {

using norvane::PositionReport;
using norvane::test::Backend;

constexpr int kDefaultReports = 20000;
constexpr int kDefaultGroup = 50;
constexpr int kDefaultTrackers = 50;
constexpr int32_t kBaseTime = 1214550000;

PositionReport Report(int i, int trackers) {
  PositionReport report;
  report.imei = std::to_string(356000000000000LL + i % trackers);
  report.receiveDate = "2008/06/27";
  report.receiveTime = "13:05:09";
  report.receiveTimeLong = kBaseTime + i;
  report.gpsTimeLong = kBaseTime + i;
  report.gpsDate = "2008/06/27";
  report.gpsTime = "05:05:09";
  report.gpsStatus = "GPS 3D Fix";
  report.latitude = "25.04167";
  report.longitude = "121.50833";
  report.altitude = "35.2";
  report.speed = "18.50";
  report.direction = "271";
  report.satellites = "7";
  report.messageStatus = "1.2";
  return report;
}

// Wall time and the process's processor time (user + system): on a loaded
// machine the second says what the layer itself costs.
struct Timer {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  std::clock_t cpu = std::clock();
  double WallSeconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(); }
  double CpuSeconds() const { return static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC; }
};

}  // namespace

int main(int argc, char** argv) {
  Backend backend = Backend::kSqlite;
  int reports = kDefaultReports;
  int group = kDefaultGroup;
  int trackers = kDefaultTrackers;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--backend")) backend = std::strcmp(argv[i + 1], "postgres") ? Backend::kSqlite : Backend::kPostgres;
    if (!std::strcmp(argv[i], "--reports")) reports = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--group")) group = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--trackers")) trackers = std::max(1, std::atoi(argv[i + 1]));
  }
  if (const auto reason = norvane::test::BackendSkipReason(backend)) {
    std::fprintf(stderr, "store_insert_bench: %s\n", reason->c_str());
    return 1;
  }
  norvane::test::TestDataSource database(backend);
  norvane::ConnectionPool pool(database.source());
  norvane::PositionLog log(pool);
  log.Insert(Report(-1, trackers));  // connects once, as a running program already has

  const Timer singleTimer;
  for (int i = 0; i < reports; ++i) log.Insert(Report(i, trackers));
  const double single = singleTimer.WallSeconds();
  const double singleCpu = singleTimer.CpuSeconds();

  std::vector<PositionReport> batch;
  const Timer groupTimer;
  for (int i = 0; i < reports; ++i) {
    batch.push_back(Report(reports + i, trackers));
    if (static_cast<int>(batch.size()) == group) {
      log.InsertBatch(batch);
      batch.clear();
    }
  }
  log.InsertBatch(batch);
  const double grouped = groupTimer.WallSeconds();
  const double groupedCpu = groupTimer.CpuSeconds();

  const std::string name = norvane::test::BackendName(backend);
  std::printf("%s: %d single-report commits: %.0f reports/s wall (%.1f us each), %.0f reports per cpu second\n",
              name.c_str(), reports, reports / single, single * 1e6 / reports, reports / singleCpu);
  std::printf("%s: %d reports in groups of %d: %.0f reports/s wall, %.0f reports per cpu second\n", name.c_str(), reports,
              group, reports / grouped, reports / groupedCpu);
  return 0;
}
