// norvane-cli device firmware: uploads new firmware to a KV-310 on USB, on the
// same core as the desktop's "Update KV-310 firmware" dialog. The file's name,
// size and SHA-256 are printed first; on a terminal the operator confirms
// them unless --yes is given (a script, with no terminal, is not asked). A
// tracker that does not answer as a KV-310 gets nothing, unless --force is
// given for one that does not answer at all (its loader waiting after a
// failed update). Before anything is sent, the tracker's configuration is
// read and saved in the backups folder (an update can lose it); when that
// fails nothing is sent, and --no-config-backup leaves it out. Ctrl-C
// cancels the transfer (exit 130).
#include <unistd.h>

#include <iostream>
#include <stdexcept>
#include <string>

#include "cli/cancel_on_interrupt.h"
#include "cli/device_command.h"
#include "cli/terminal_transfer_notices.h"
#include "device/transfer/firmware_file_facts.h"
#include "device/transfer/firmware_update.h"

namespace norvane::cli {
namespace {

bool Confirmed(std::ostream& err) {
  err << "Send it? [y/N] " << std::flush;
  std::string answer;
  return std::getline(std::cin, answer) && (answer == "y" || answer == "Y" || answer == "yes");
}

}  // namespace

int RunDeviceFirmware(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunReportingErrors("device firmware", err, [&] {
    const ParsedOptions options =
        ParseOptions(args, {"--port", "--device"}, {"--yes", "--force", "--no-config-backup"});
    if (options.positional.size() != 1) {
      throw std::invalid_argument(
          "give the firmware file: device firmware (--port N | --device PATH) [--yes] [--force] "
          "[--no-config-backup] FILE");
    }
    const ChosenPort port = ChoosePort(options);
    const std::filesystem::path file = options.positional.front();
    std::string unreadable;
    const std::optional<transfer::FirmwareFileFacts> facts = transfer::ReadFirmwareFileFacts(file, unreadable);
    if (!facts) throw std::invalid_argument(unreadable + "; nothing was sent to the tracker");
    out << transfer::FirmwareConfirmationText(*facts, port.description) << "\n" << std::flush;
    if (options.flags.count("--yes") == 0 && ::isatty(STDIN_FILENO) && !Confirmed(err)) {
      err << "norvane-cli device firmware: not sent\n";
      return 1;
    }
    if (options.flags.count("--no-config-backup") == 0) SaveConfigBackupBeforeFirmware(port, out, err);
    out << "Updating the firmware on " << port.description << " with " << file.string() << "\n";
    TerminalTransferNotices notices(err);
    transfer::FirmwareUpdate update(port.opener, notices);
    const bool force = options.flags.count("--force") != 0;
    update.SetSendToSilentTracker([&err, force] {
      if (!force) err << "(run again with --force to send to a tracker whose loader is waiting)\n";
      return force;
    });
    transfer::TransferCancel cancel;
    update.SetCancel(&cancel);
    const CancelOnInterrupt interruptCancels(cancel);
    if (update.Run(file, port.number)) return 0;
    return cancel.requested() ? kCancelledExitCode : 1;
  });
}

}  // namespace norvane::cli
