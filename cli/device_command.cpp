// norvane-cli device scan|read|write|diff|firmware: finding a tracker's port,
// reading, writing and comparing its configuration, and its firmware, over
// USB, on the same core as the desktop's device dialogs.
#include "cli/device_command.h"

#include <iostream>
#include <stdexcept>

#include "cli/cli_command.h"
#include "platform/number_text.h"
#include "serial/com_port_scan.h"
#include "serial/port_device_path.h"
#include "settings/settings.h"

namespace norvane::cli {
namespace {

// RunDevice matches the first argument against these names exactly, and PrintDeviceUsage prints
// the rows in this order, so one row gives a subcommand both its dispatch and its help line.
const DeviceSubcommand kDeviceSubcommands[] = {
    {"scan", "device scan [--preferred N] [--variant 0|1]   find the COM port a tracker answers on", RunDeviceScan},
    {"read", "device read --model kv310|kv220 (--port N | --device PATH)   print the configuration",
     RunDeviceRead},
    {"write", "device write --model kv310|kv220 (--port N | --device PATH) FILE   write and register",
     RunDeviceWrite},
    {"diff", "device diff FILE (--port N | --device PATH)   list the keys FILE would change (exit 1 when any)",
     RunDeviceDiff},
    {"firmware",
     "device firmware (--port N | --device PATH) [--yes] [--force] [--no-config-backup] FILE   upload new firmware "
     "to a KV-310, saving its configuration first",
     RunDeviceFirmware},
};

void PrintDeviceUsage(std::ostream& out) {
  out << "usage:\n";
  for (const DeviceSubcommand& sub : kDeviceSubcommands) out << "  norvane-cli " << sub.usage << "\n";
  out << "--port N uses the setting COMDEVICE (\"{port}\" = N, \"{index}\" = N - 1); "
         "--device names the serial device itself.\n";
}

// Exit codes follow one convention: a bare `device` is a usage error (usage on stderr, 2), while a
// requested --help is a success (usage on stdout, 0). Otherwise the chosen subcommand's own code
// is passed through.
int RunDevice(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    PrintDeviceUsage(args.empty() ? err : out);
    return args.empty() ? 2 : 0;
  }
  for (const DeviceSubcommand& sub : kDeviceSubcommands) {
    // The subcommand's name is cut off, so the runner's positional arguments start at its own
    // first one.
    if (args[0] == sub.name) return sub.run(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  }
  err << "norvane-cli device: unknown subcommand '" << args[0] << "' (see norvane-cli device --help)\n";
  return 2;
}

// `option` only names the culprit in the message, which lets --port and --preferred share the
// check. Digits are tested over the whole text because a leading-integer parse alone would take
// "4x" as 4; a sign or a space is refused the same way.
unsigned ParsePortNumber(const std::string& text, const char* option) {
  const int value = ParseLeadingInt(text);
  if (text.find_first_not_of("0123456789") != std::string::npos || value < static_cast<int>(serial::kFirstComPort) ||
      value > static_cast<int>(serial::kLastComPort)) {
    throw std::invalid_argument(std::string(option) + " takes a COM port number from 1 to 99");
  }
  return static_cast<unsigned>(value);
}

// Scan lines go to stdout as they come; the message boxes to stderr.
class StreamScanListener : public serial::ScanListener {
 public:
  StreamScanListener(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  // std::endl rather than "\n": the flush makes each line visible while the scan is still running,
  // even through a pipe.
  void AddLine(const std::string& line) override { out_ << line << std::endl; }
  void ShowMessage(const std::string& text) override { err_ << text << "\n"; }

 private:
  // Held by reference, so both streams must outlive the listener; RunDeviceScan creates it on the
  // stack for a single scan.
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

ChosenPort ChoosePort(const ParsedOptions& options) {
  const std::string* port = options.Value("--port");
  const std::string* device = options.Value("--device");
  // Comparing the two null tests catches both mistakes at once: with neither option both sides are
  // false, with both options both are true.
  if ((port != nullptr) == (device != nullptr)) throw std::invalid_argument("give either --port N or --device PATH");
  ChosenPort chosen;
  // An explicit path needs no settings. `number` keeps its default of 1 here, and callers still
  // hand it over together with the opener.
  if (device) {
    chosen.opener = serial::TermiosLineOpener(*device);
    chosen.description = *device;
    return chosen;
  }
  const Settings settings = LoadSettings();
  chosen.number = ParsePortNumber(*port, "--port");
  // The opener gets the setting's pattern, not a finished path; callers pass `number` alongside
  // it. The path resolved below is for messages only: with "/dev/ttyUSB{index}" and --port 4 it
  // reads "COM4 (/dev/ttyUSB3)".
  chosen.opener = serial::TermiosLineOpener(settings.comDevice);
  chosen.description = "COM" + std::to_string(chosen.number) + " (" +
                       serial::PortDevicePath(settings.comDevice, chosen.number) + ")";
  return chosen;
}

int RunDeviceScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunReportingErrors("device scan", err, [&] {
    const ParsedOptions options = ParseOptions(args, {"--preferred", "--variant"}, {});
    const Settings settings = LoadSettings();
    unsigned preferred = settings.kvPort;
    if (const std::string* text = options.Value("--preferred")) preferred = ParsePortNumber(*text, "--preferred");
    // Leaving out --variant means the same as --variant 1; only "0" selects kTwoProbes.
    serial::ScanVariant variant = serial::ScanVariant::kCmgfOnly;
    if (const std::string* text = options.Value("--variant")) {
      if (*text != "0" && *text != "1") throw std::invalid_argument("--variant takes 0 or 1");
      variant = *text == "0" ? serial::ScanVariant::kTwoProbes : serial::ScanVariant::kCmgfOnly;
    }
    StreamScanListener listener(out, err);
    const auto found =
        serial::ScanComPorts(serial::TermiosLineOpener(settings.comDevice), preferred, variant, listener);
    // A scan that finds no tracker exits 1, so a script can test the result without reading the
    // lines.
    return found ? 0 : 1;
  });
}

// A const object at namespace scope has internal linkage by default; this extern declaration is
// what lets other source files link to the definition below.
extern const CliCommand kDeviceCommand;
const CliCommand kDeviceCommand = {"device", "find a tracker on USB, read or write its configuration", RunDevice};

}  // namespace norvane::cli
