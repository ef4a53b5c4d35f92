#pragma once
// What the device dialog tests share: a pseudo-terminal standing in for the
// tracker's USB port (found through a COMDEVICE template in a temporary
// folder), the GSM-module simulator, a SQLite tracker registry and recorded
// message boxes.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/device/device_dialog_environment.h"
#include "device/registry_tracker_directory.h"
#include "store/tracker_registry.h"
#include "tests/app/recording_notices.h"
#include "tests/store/test_data_source.h"
#include "tests/support/gsm_module_simulator.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace norvane::test {

class DeviceDialogTest : public ::testing::Test {
 protected:
  static constexpr unsigned kTrackerPort = 4;
  // Ports without a device file fail at once; a probe of a silent one waits this long.
  static constexpr std::chrono::milliseconds kShortProbe{300};

  void SetUp() override {
    UseTestOdbcIni();
    database_ = std::make_unique<TestDataSource>(Backend::kSqlite);
    pool_ = std::make_unique<ConnectionPool>(database_->source());
    registry_ = std::make_unique<TrackerRegistry>(*pool_);
    registry_->Load();
    directory_ = std::make_unique<device::RegistryTrackerDirectory>(*registry_, *pool_);
    settings_.comDevice = (dir_.path() / "COM{port}").string();
    settings_.kvPort = kTrackerPort;
    pty_.LinkAs(dir_ / ("COM" + std::to_string(kTrackerPort)));
  }

  app::DeviceDialogEnvironment Environment() {
    return {settings_, notices_, serial::TermiosLineOpener(settings_.comDevice),
            {std::chrono::milliseconds(1), kShortProbe}};
  }

  void StartModule(GsmModuleOptions options) { module_ = std::make_unique<GsmModuleSimulator>(pty_, std::move(options)); }

  bool Saw(const char* text) const { return notices_.messages.contains(QString::fromUtf8(text)); }

  TempDir dir_;
  PtyPair pty_;
  Settings settings_;
  RecordingNotices notices_;
  std::unique_ptr<TestDataSource> database_;
  std::unique_ptr<ConnectionPool> pool_;
  std::unique_ptr<TrackerRegistry> registry_;
  std::unique_ptr<device::RegistryTrackerDirectory> directory_;
  std::unique_ptr<GsmModuleSimulator> module_;
};

}  // namespace norvane::test
