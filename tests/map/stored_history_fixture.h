#pragma once
// A real database holding 201 stored reports of one tracker on 2008-06-27
// (arrived from 01:00:00 local time, one a second; GPS fix from 01:00:00 UTC
// under the default TIMEZONE of 8), with the settings pointing norvane-cli at
// it: what the command-line export tests query and export.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "protocol/tracker_time.h"
#include "settings/settings.h"
#include "store/position_log.h"
#include "store/query_tool.h"
#include "store/tracker_registry.h"
#include "tests/store/backend_test.h"
#include "tests/support/temp_dir.h"

namespace norvane::test {

inline constexpr const char* kStoredImei = "358899001234567";
inline constexpr int kStoredReports = 201;

class StoredHistoryTest : public BackendTest {
 protected:
  // What a test stores: the tracker's name and each report's longitude.
  virtual std::string TrackerName() const { return "A&B <1>"; }
  virtual std::string Longitude(int index) const { return std::to_string(100 + index) + ".55991"; }

  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    Settings settings;
    settings.databaseDsn = database().source().name;
    ASSERT_TRUE(SaveSettings(settings));

    TrackerRegistry registry(pool());
    TrackerRecord tracker;
    tracker.name = TrackerName();
    tracker.imei = kStoredImei;
    tracker.prefix = "+886";
    tracker.phone = "912345678";
    ASSERT_TRUE(registry.Add(tracker).ok);

    const int64_t dayStart = LocalTimeBound({2008, 6, 27, 0, 0, 0});
    const int64_t gpsStart = TrackerTimeValue({2008, 6, 27, 1 + settings.timeZone, 0, 0});
    std::vector<PositionReport> reports;
    for (int i = 0; i < kStoredReports; ++i) {
      PositionReport report;
      report.imei = kStoredImei;
      report.receiveDate = "2008/06/27";
      report.receiveTime = "01:00:00";
      report.receiveTimeLong = dayStart + 3600 + i;
      report.gpsTimeLong = gpsStart + i;
      const WallClock shown = TrackerWallClock(report.gpsTimeLong);
      char text[16];
      std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", shown.hour, shown.minute, shown.second);
      report.gpsDate = "2008/06/27";
      report.gpsTime = text;
      report.latitude = "25.03279";
      report.longitude = Longitude(i);
      report.altitude = "12.5";
      report.speed = "18.50";
      reports.push_back(report);
    }
    PositionLog(pool()).InsertBatch(reports);
  }

  TempDir output_;
  ScopedEnv config_{"XDG_CONFIG_HOME", (output_ / "config").string()};
};

}  // namespace norvane::test
