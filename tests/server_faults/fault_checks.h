#pragma once
// What the server-fault tests share: a data source with registered trackers
// that norvane-server is pointed at, and the check of the tracker's promise:
// a report the server answered is in the database exactly once.
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "tests/server_faults/reporting_fleet.h"
#include "tests/store/test_data_source.h"
#include "tests/support/server_process.h"

namespace norvane::test {

inline constexpr size_t kTrackers = 20;
// A restarted server may first have to store what it had accepted before:
// the wait for those rows ends when none came for this long.
inline constexpr std::chrono::seconds kStoreAfterRestart{30};
// However fast the rows come, the wait for them ends here.
inline constexpr std::chrono::minutes kStoreCeiling{10};
// Generous on 2 shared cores; a stop that needs longer is a hang for an operator.
inline constexpr std::chrono::seconds kStopBound{30};

// Registered trackers (KV-220 and KV-310 in turn) on a private data source.
class Deployment {
 public:
  explicit Deployment(Backend backend, size_t trackers = kTrackers);

  const std::vector<FleetTracker>& trackers() const { return trackers_; }
  const TestDataSource& data() const { return data_; }
  // Options that make norvane-server use this data source.
  ServerOptions Server() const;
  // Rows of the fleet's trackers counted by "imei status"; throws CGOdbcEx
  // while the database cannot be read.
  std::map<std::string, int> StoredRows() const;

 private:
  TestDataSource data_;
  std::vector<FleetTracker> trackers_;
};

// What breaks the promise: an acknowledged transmission missing or stored
// twice, any transmission stored twice, a row nobody sent.
std::vector<std::string> PromiseBreaches(const std::vector<Transmission>& sent, const std::map<std::string, int>& rows);

// The server's own last lines (not a flood's echo), for a failure message.
std::string LogExcerpt(const std::string& log);

// Starts the server once more (what it had accepted before may be stored only
// now), waits until every acknowledged report shows, stops it (exit code 0)
// and checks the promise on the final rows.
void ExpectAcknowledgedStoredOnce(ServerProcess& server, const Deployment& deployment,
                                  const std::vector<Transmission>& sent);

}  // namespace norvane::test
