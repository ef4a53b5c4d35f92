#pragma once
// The USB setup dialog on a terminal, for norvane-cli device read, write,
// diff and the configuration backup before a firmware update: progress and
// the dialogue's messages go to stderr, the SIM PIN is asked on the terminal
// (not echoed), and the tracker registry is the settings' data store.
//
// Thread contract: the thread that runs the setup, as DeviceSetupUi.
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "device/device_setup_ui.h"
#include "device/registry_tracker_directory.h"
#include "store/connection_pool.h"
#include "store/tracker_registry.h"

namespace norvane::cli {

// Without a configuration text the sheet is "cancelled" after the
// configuration read is kept; with one, the text is applied and checked as
// the sheet's OK would.
class TerminalSetupUi : public device::DeviceSetupUi {
 public:
  TerminalSetupUi(std::ostream& err, std::optional<std::string> configText)
      : err_(err), configText_(std::move(configText)) {}

  void ShowMessage(const std::string& text) override { err_ << text << "\n"; }
  void SetProgressRange(int low, int high) override {
    low_ = low;
    high_ = high;
  }
  void SetProgress(int position) override { position_ = position; }
  void StepProgress() override;
  std::optional<std::string> AskSimPin() override;
  bool EditKv220(device::Kv220Configuration& config) override;
  bool EditKv310(device::Kv310Configuration& config) override;

  // The configuration as the sheet was shown it (read), or empty when reading never got there.
  const std::string& shownText() const { return shownText_; }
  const std::optional<device::Kv220Configuration>& readKv220() const { return read220_; }
  const std::optional<device::Kv310Configuration>& readKv310() const { return read310_; }

 private:
  template <typename C, typename Apply, typename Check, typename Render>
  bool Edit(C& config, Apply apply, Check check, Render render);

  std::ostream& err_;
  std::optional<std::string> configText_;
  std::string shownText_;
  std::optional<device::Kv220Configuration> read220_;
  std::optional<device::Kv310Configuration> read310_;
  int low_ = 0;
  int high_ = 0;
  int position_ = 0;
};

// The tracker registry of the settings' data store, opened as the desktop
// opens it, for one setup dialogue.
class CliTrackerDirectory {
 public:
  explicit CliTrackerDirectory(std::ostream& err);  // throws CGOdbcEx
  device::TrackerDirectory& directory() { return *directory_; }

 private:
  std::unique_ptr<ConnectionPool> pool_;
  std::unique_ptr<TrackerRegistry> registry_;
  std::unique_ptr<device::RegistryTrackerDirectory> directory_;
};

}  // namespace norvane::cli
