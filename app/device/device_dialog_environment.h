#pragma once
// What the device dialogs take from the program: the settings (the KV-310
// COM port "KVPort", the port device template "COMDEVICE", the EPO server),
// the message boxes, and how COM port numbers become serial lines.
//
// Thread contract: window thread only; the settings are the main window's.
#include <chrono>

#include "serial/com_port_scan.h"
#include "serial/serial_port.h"
#include "settings/settings.h"

namespace norvane::app {

class UserNotices;

// The scan dialog's waits; tests shorten them.
struct ScanTiming {
  std::chrono::milliseconds startDelay = serial::kScanStartDelay;
  std::chrono::milliseconds probeTimeout = serial::kScanProbeTimeout;
};

struct DeviceDialogEnvironment {
  Settings& settings;
  UserNotices& notices;
  serial::LineOpener opener;  // TermiosLineOpener(settings.comDevice) in the program
  ScanTiming scanTiming{};
};

// The environment of the program: lines opened through the setting COMDEVICE.
inline DeviceDialogEnvironment ProgramDeviceEnvironment(Settings& settings, UserNotices& notices) {
  return {settings, notices, serial::TermiosLineOpener(settings.comDevice), {}};
}

}  // namespace norvane::app
