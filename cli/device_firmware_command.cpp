// norvane-cli device firmware: uploads new firmware to a KV-310 on USB, on the
// same core as the desktop's "Update KV-310 firmware" dialog.
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "cli/device_command.h"
#include "cli/terminal_transfer_notices.h"
#include "device/transfer/firmware_update.h"

namespace norvane::cli {

int RunDeviceFirmware(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunReportingErrors("device firmware", err, [&] {
    const ParsedOptions options = ParseOptions(args, {"--port", "--device"}, {});
    if (options.positional.size() != 1) {
      throw std::invalid_argument("give the firmware file: device firmware (--port N | --device PATH) FILE");
    }
    const ChosenPort port = ChoosePort(options);
    const std::filesystem::path file = options.positional.front();
    out << "Updating the firmware on " << port.description << " with " << file.string() << "\n";
    TerminalTransferNotices notices(err);
    transfer::FirmwareUpdate update(port.opener, notices);
    return update.Run(file, port.number) ? 0 : 1;
  });
}

}  // namespace norvane::cli
