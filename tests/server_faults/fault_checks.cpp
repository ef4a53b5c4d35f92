#include "tests/server_faults/fault_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "store/cg_odbc_ex.h"
#include "store/connection_pool.h"
#include "store/position_log.h"
#include "store/tracker_registry.h"

namespace norvane::test {
namespace {

std::string Key(const Transmission& t) { return t.imei + " " + t.status; }

size_t MissingAcknowledged(const std::vector<Transmission>& sent, const std::map<std::string, int>& rows) {
  size_t missing = 0;
  for (const Transmission& t : sent) missing += t.acknowledged && !rows.count(Key(t)) ? 1 : 0;
  return missing;
}

size_t CountAcknowledged(const std::vector<Transmission>& sent) {
  size_t count = 0;
  for (const Transmission& t : sent) count += t.acknowledged ? 1 : 0;
  return count;
}

}  // namespace

Deployment::Deployment(Backend backend, size_t trackers) : data_(backend) {
  ConnectionPool pool(data_.source());
  TrackerRegistry registry(pool);
  registry.Load();
  for (size_t i = 0; i < trackers; ++i) {
    TrackerRecord record;
    record.imei = std::to_string(358000000000000LL + static_cast<long long>(i));
    record.name = "fault-" + std::to_string(i);
    record.prefix = "+886";
    record.phone = std::to_string(910000000 + i);
    // Both answers get checked: "$OK!" for a KV-220, "$OK!\n" for a KV-310.
    record.trackerType = i % 2 ? kTrackerKv310 : kTrackerKv220Gprs;
    if (!registry.Add(record).ok) throw std::runtime_error("cannot register tracker " + record.imei);
    trackers_.push_back({record.imei, record.trackerType == kTrackerKv310});
  }
}

// The server reads the test process's DSN file, where the data source lives.
ServerOptions Deployment::Server() const { return {{"--dsn", data_.source().name}, {"ODBCINI=" + UseTestOdbcIni()}}; }

std::map<std::string, int> Deployment::StoredRows() const {
  ConnectionPool pool(data_.source());  // a fresh pool: the database server may have restarted
  PositionLog log(pool);
  std::map<std::string, int> rows;
  for (const FleetTracker& tracker : trackers_) {
    log.Query({tracker.imei, LogTimeType::kLocalTime, 0, INT64_MAX},
              [&](PositionReport&& row) { ++rows[row.imei + " " + row.messageStatus]; });
  }
  return rows;
}

std::vector<std::string> PromiseBreaches(const std::vector<Transmission>& sent, const std::map<std::string, int>& rows) {
  std::vector<std::string> breaches;
  std::map<std::string, bool> known;
  for (const Transmission& t : sent) {
    known[Key(t)] = true;
    const auto it = rows.find(Key(t));
    const int count = it == rows.end() ? 0 : it->second;
    if (t.acknowledged && count != 1) {
      breaches.push_back("acknowledged report '" + Key(t) + "' stored " + std::to_string(count) + " times");
    } else if (count > 1) {
      breaches.push_back("unacknowledged report '" + Key(t) + "' stored " + std::to_string(count) + " times");
    }
  }
  for (const auto& [key, count] : rows) {
    if (!known.count(key)) breaches.push_back("row '" + key + "' was never sent");
  }
  return breaches;
}

std::string LogExcerpt(const std::string& log) {
  std::istringstream lines(log);
  std::vector<std::string> kept;
  for (std::string line; std::getline(lines, line);) {
    if (!line.ends_with(" $A!")) kept.push_back(line);
  }
  std::string text;
  for (size_t i = kept.size() > 60 ? kept.size() - 60 : 0; i < kept.size(); ++i) text += kept[i] + "\n";
  return text;
}

void ExpectAcknowledgedStoredOnce(ServerProcess& server, const Deployment& deployment,
                                  const std::vector<Transmission>& sent) {
  ASSERT_TRUE(server.Restart()) << LogExcerpt(server.AllStderr());
  // A journal of 100,000 reports drains in seconds on an idle machine and in
  // minutes on a loaded one: the wait lasts while the rows keep coming.
  const auto start = std::chrono::steady_clock::now();
  auto cameAt = start;
  size_t lastMissing = SIZE_MAX;
  for (auto now = start; now - cameAt < kStoreAfterRestart && now - start < kStoreCeiling;
       now = std::chrono::steady_clock::now()) {
    try {
      const size_t missing = MissingAcknowledged(sent, deployment.StoredRows());
      if (missing == 0) break;
      if (missing < lastMissing) cameAt = now;
      lastMissing = missing;
    } catch (const std::exception&) {
      // busy or not reachable yet: look again
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(server.StopWithin(kStopBound), 0) << LogExcerpt(server.Stderr());
  const std::map<std::string, int> rows = deployment.StoredRows();
  const std::vector<std::string> breaches = PromiseBreaches(sent, rows);
  std::cout << sent.size() << " transmissions, " << CountAcknowledged(sent) << " acknowledged, " << rows.size()
            << " stored\n";
  std::string listed;
  for (size_t i = 0; i < breaches.size() && i < 20; ++i) listed += "  " + breaches[i] + "\n";
  EXPECT_TRUE(breaches.empty()) << breaches.size() << " breaches among " << sent.size() << " transmissions ("
                                << CountAcknowledged(sent) << " acknowledged, " << rows.size() << " rows):\n"
                                << listed << LogExcerpt(server.AllStderr());
}

}  // namespace norvane::test
