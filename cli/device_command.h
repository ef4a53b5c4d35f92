#pragma once
// norvane-cli device: the subcommands that talk to a tracker on USB. Each
// lives in its own file and is listed once in device_command.cpp's table.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/store_cli_support.h"
#include "serial/serial_port.h"

namespace norvane::cli {

struct DeviceSubcommand {
  const char* name;
  const char* usage;  // one line for `norvane-cli device --help`
  int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

int RunDeviceScan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunDeviceRead(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunDeviceWrite(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunDeviceDiff(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunDeviceFirmware(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The serial port chosen with --port N (through the setting "COMDEVICE") or
// --device PATH; throws std::invalid_argument when neither or both are given.
struct ChosenPort {
  serial::LineOpener opener;
  unsigned number = 1;
  std::string description;  // "COM4 (/dev/ttyUSB3)" or the path, for messages
};
ChosenPort ChoosePort(const ParsedOptions& options);

// Reads the KV-310 on `port` and saves its configuration in the backups
// folder, printing where on `out`; throws std::runtime_error saying what to do
// when it cannot, before anything that changes the tracker was sent.
void SaveConfigBackupBeforeFirmware(const ChosenPort& port, std::ostream& out, std::ostream& err);

}  // namespace norvane::cli
