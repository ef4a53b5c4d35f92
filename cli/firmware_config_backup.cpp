// The configuration backup norvane-cli device firmware makes before it sends
// anything: an update can leave the tracker with its settings lost, and the
// file written here is what `device write` takes to put them back.
#include <stdexcept>

#include "cli/device_command.h"
#include "cli/terminal_setup_ui.h"
#include "device/kv310_config_backup.h"

namespace norvane::cli {
namespace {

constexpr const char* kWithoutBackup = "run again with --no-config-backup to update without saving it";

}  // namespace

void SaveConfigBackupBeforeFirmware(const ChosenPort& port, std::ostream& out, std::ostream& err) {
  TerminalSetupUi ui(err, std::nullopt);
  std::optional<device::Kv310ConfigRead> read;
  {
    CliTrackerDirectory directory(err);
    read = device::ReadKv310ConfigText(port.opener, port.number, ui, directory.directory());
  }
  if (!read) {
    throw std::runtime_error(
        "the configuration of the tracker on " + port.description +
        " could not be read, so nothing was sent to it; check the cable and that the tracker is switched on, "
        "then try again, or " + kWithoutBackup +
        " (add --force as well when its loader is already waiting after a failed update and it does not answer)");
  }
  const device::ConfigBackupOutcome saved = device::SaveKv310ConfigBackup(*read);
  if (!saved.ok()) {
    throw std::runtime_error(saved.error + ", or " + kWithoutBackup + "; nothing was sent to the tracker");
  }
  out << "Configuration saved to " << saved.path.string() << "\n" << std::flush;
}

}  // namespace norvane::cli
