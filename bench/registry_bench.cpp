// The tracker registry at site sizes: importing N trackers (AddMany), loading
// them at start, and adding one more tracker when N are registered, which
// must cost the same at 1,000 as at 100,000.
//
//   registry_bench [--backend sqlite|postgres] [--sizes 1000,10000,100000] [--adds 200]
// PostgreSQL needs NORVANE_TEST_PG_HOST / NORVANE_TEST_PG_PORT (scripts/test's server).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "store/tracker_registry.h"
#include "tests/store/test_data_source.h"

namespace {

using Clock = std::chrono::steady_clock;
using norvane::test::Backend;

// Derives a record from its number alone, so different numbers give different IMEIs, names and
// phones. Number 5 gives IMEI 356900000000005 and phone 910000005.
norvane::TrackerRecord Tracker(long long i) {
  norvane::TrackerRecord tracker;
  tracker.imei = std::to_string(356900000000000LL + i);
  tracker.name = "tracker-" + std::to_string(i);
  tracker.prefix = "+886";
  tracker.phone = "9" + std::to_string(10000000 + i);
  return tracker;
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  Backend backend = Backend::kSqlite;
  std::vector<long long> sizes = {1000, 10000, 100000};
  int adds = 200;
  // Arguments are read as name and value pairs, so a last name without a value is ignored. Any
  // backend other than "postgres" selects SQLite.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--backend")) backend = std::strcmp(argv[i + 1], "postgres") ? Backend::kSqlite : Backend::kPostgres;
    // At least one add, because the mean below divides by this count.
    if (!std::strcmp(argv[i], "--adds")) adds = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--sizes")) {
      sizes.clear();
      std::stringstream list(argv[i + 1]);
      // "1000,5000" gives two sizes, run in that order. std::stoll throws on an item that doesn't
      // start with a number, including an empty one.
      for (std::string size; std::getline(list, size, ',');) sizes.push_back(std::stoll(size));
    }
  }
  if (const auto reason = norvane::test::BackendSkipReason(backend)) {
    std::fprintf(stderr, "registry_bench: %s\n", reason->c_str());
    return 1;
  }
  std::printf("%10s %12s %10s %16s\n", "trackers", "import s", "load s", "one add ms");
  for (const long long size : sizes) {
    norvane::test::TestDataSource database(backend);
    norvane::ConnectionPool pool(database.source());
    norvane::TrackerRegistry registry(pool);
    std::vector<norvane::TrackerRecord> trackers;
    // The records are built before the clock starts, so only AddMany is timed.
    for (long long i = 0; i < size; ++i) trackers.push_back(Tracker(i));
    Clock::time_point start = Clock::now();
    registry.AddMany(trackers);
    const double import = SecondsSince(start);

    // A second registry on the same pool, so the load is timed on an object that took no part in
    // the import.
    norvane::TrackerRegistry loaded(pool);
    start = Clock::now();
    loaded.Load();
    const double load = SecondsSince(start);

    start = Clock::now();
    // Numbers continue after the imported 0 to size - 1, so no add repeats a tracker: for size
    // 1000 and 200 adds they run from 1000 to 1199. The clock also covers building each record.
    for (int i = 0; i < adds; ++i) loaded.Add(Tracker(size + i));
    // Mean milliseconds per add: 0.5 s over 200 adds is 2.5 ms.
    const double addMs = SecondsSince(start) * 1000.0 / adds;
    std::printf("%10lld %12.2f %10.2f %16.3f\n", size, import, load, addMs);
  }
  return 0;
}
