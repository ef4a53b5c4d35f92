#pragma once
// The search for the COM port on which a tracker's GSM module answers.
//
// Ports are tried in order (the preferred one, then 1 to 20); each is opened,
// probed with "at+cmgf=1" (answered "OK"), in variant 0 first with "4"
// (answered with a text holding "ram"), and the scan stops at the first port
// that answers. Each attempt is reported as a list line. The scan dialog of
// the desktop, and `norvane-cli device scan`, drive it through ScanListener.
//
// Thread contract: runs on the caller's thread (the dialog's); the listener is
// called on that thread only.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "serial/serial_port.h"

namespace norvane::serial {

inline constexpr unsigned kScanLastPort = 20;
inline constexpr unsigned kScanFallbackPort = 3;            // handed back when no port answered
inline constexpr std::chrono::milliseconds kScanProbeTimeout{2000};
inline constexpr std::chrono::milliseconds kScanStartDelay{2000};  // the dialog shows before scanning
inline constexpr size_t kScanWriteBufferBytes = 512;

inline constexpr const char* kScanNoDeviceMessage = "No KV-220/KV-310 device found, please check COM port";

enum class ScanVariant {
  kTwoProbes = 0,  // "4"/"ram", then "at+cmgf=1"/"OK"; pending events and cancel checked before each port
  kCmgfOnly = 1,   // "at+cmgf=1"/"OK"; cancel checked before each port
};

class ScanListener {
 public:
  virtual ~ScanListener() = default;
  virtual void AddLine(const std::string& line) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  // Runs the caller's pending events (variant 0, between ports).
  virtual void DispatchPending() {}
  virtual bool CancelRequested() { return false; }
  // Keeps the caller's loop alive while a probe waits; false when quitting.
  virtual bool Pump() { return true; }
};

// The preferred port, then 1 to kScanLastPort without it.
std::vector<unsigned> ScanPortOrder(unsigned preferredPort);

// "COM Port : %d Find" / "COM Port : %d Not Find".
std::string ScanLine(unsigned port, bool found);

// The found port, or nothing when none answered or the scan was cancelled first.
std::optional<unsigned> ScanComPorts(const LineOpener& opener, unsigned preferredPort, ScanVariant variant,
                                     ScanListener& listener,
                                     std::chrono::milliseconds probeTimeout = kScanProbeTimeout);

// What OK hands back: the found port, else kScanFallbackPort.
inline unsigned ScanResultPort(std::optional<unsigned> found) { return found.value_or(kScanFallbackPort); }

}  // namespace norvane::serial
