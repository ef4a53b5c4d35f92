#pragma once
// One desktop program for a test: the main window over a real SQLite data
// store, the real GPRS service on a loopback port chosen by the system, and
// settings written into a temporary folder (never the internet, never the
// user's own files).
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QTest>

#include "app/desktop_gprs_service.h"
#include "app/main_window.h"
#include "app/template_folder.h"
#include "store/connection_pool.h"
#include "store/position_log.h"
#include "store/tracker_registry.h"
#include "tests/app/recording_notices.h"
#include "tests/store/test_data_source.h"
#include "tests/support/temp_dir.h"

namespace norvane::test {

inline constexpr int kWaitMs = 20000;
inline constexpr const char* kCarImei = "358899001234567";
inline constexpr const char* kBikeImei = "358899001234568";

class DesktopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.tileServer.clear();
    settings_.port = 0;  // the system chooses; gprs().Port() tells which
    TrackerRecord car;
    car.name = "Car1";
    car.prefix = "+886";
    car.phone = "912345678";
    car.imei = kCarImei;
    car.icon = 1;
    ASSERT_TRUE(registry_.Add(car).ok);
    TrackerRecord bike = car;
    bike.name = "Bike";
    bike.imei = kBikeImei;
    bike.icon = 2;
    bike.trackerType = kTrackerKv220Gprs;
    ASSERT_TRUE(registry_.Add(bike).ok);
    registry_.Load();  // colours by position
    window_ = std::make_unique<app::MainWindow>(
        app::MainWindowParts{settings_, registry_, log_, app::TemplateFolder(), &notices_, database_.source().name});
    window_->show();
  }

  void TearDown() override {
    if (window_) window_->gprs().Stop();
  }

  // Starts the GPRS service and returns its port.
  uint16_t StartService() {
    window_->StartGprsService();
    EXPECT_TRUE(window_->gprs().IsRunning());
    return static_cast<uint16_t>(window_->gprs().Port());
  }

  // A report of `imei` with kind, a fix date (or "000000" for none) and a position.
  static std::string Report(const std::string& imei, int kind, const std::string& date, double latMinutes) {
    char lat[32];
    std::snprintf(lat, sizeof lat, "N25%07.4f", latMinutes);
    return "$" + imei + "," + std::to_string(kind) + ",3," + date + ",040912,E12130.1234," + lat + ",45.0,10,180,7,A!";
  }

  TempDir config_;
  ScopedEnv configHome_{"XDG_CONFIG_HOME", config_.path().string()};
  TestDataSource database_{Backend::kSqlite};
  ConnectionPool pool_{database_.source()};
  TrackerRegistry registry_{pool_};
  PositionLog log_{pool_};
  Settings settings_;
  RecordingNotices notices_;
  std::unique_ptr<app::MainWindow> window_;
};

}  // namespace norvane::test
