/*
 * Tries candidate ports one after another until one answers a probe, reporting each result through
 * the listener. Each attempt owns a short-lived SerialPort, whose destruction joins its event
 * thread and closes the line before the next port opens. A port that cannot be opened counts as
 * not found, like a silent one.
 */
#include "serial/com_port_scan.h"

namespace norvane::serial {
namespace {

struct Probe {
  const char* command;
  const char* reply;
};
constexpr Probe kRamProbe{"4", "ram"};
constexpr Probe kCmgfProbe{"at+cmgf=1", "OK"};

bool ProbePort(const LineOpener& opener, unsigned port, ScanVariant variant, ScanListener& listener,
               std::chrono::milliseconds probeTimeout) {
  SerialPort serial(opener);
  serial.SetWaitPump([&listener] { return listener.Pump(); });
  if (!serial.OpenPort(nullptr, kScanWriteBufferBytes, port, 115200, 'N', 8, 1, kEventRxChar)) return false;
  if (!serial.StartEventThread()) return false;
  std::vector<Probe> probes;
  if (variant == ScanVariant::kTwoProbes) probes.push_back(kRamProbe);
  probes.push_back(kCmgfProbe);
  for (const Probe& probe : probes) {
    // The timeout applies per probe, so a silent port can take 4 s with two probes at the 2000 ms
    // default.
    if (serial.SendAndWait(std::string(probe.command) + "\r", true, probe.reply, probeTimeout)) return true;
  }
  return false;
}

}  // namespace

// Preferred 3 gives 3, 1, 2, 4 to 20; one above 20 is still tried first.
std::vector<unsigned> ScanPortOrder(unsigned preferredPort) {
  std::vector<unsigned> order{preferredPort};
  for (unsigned port = 1; port <= kScanLastPort; ++port) {
    if (port != preferredPort) order.push_back(port);
  }
  return order;
}

std::string ScanLine(unsigned port, bool found) {
  return "COM Port : " + std::to_string(port) + (found ? " Find" : " Not Find");
}

std::optional<unsigned> ScanComPorts(const LineOpener& opener, unsigned preferredPort, ScanVariant variant,
                                     ScanListener& listener, std::chrono::milliseconds probeTimeout) {
  for (unsigned port : ScanPortOrder(preferredPort)) {
    if (variant == ScanVariant::kTwoProbes) listener.DispatchPending();
    // Checked after DispatchPending, so a cancel handled there stops the scan before another port
    // opens.
    if (listener.CancelRequested()) return std::nullopt;
    if (ProbePort(opener, port, variant, listener, probeTimeout)) {
      listener.AddLine(ScanLine(port, true));
      listener.ShowMessage(ScanLine(port, true));
      return port;
    }
    listener.AddLine(ScanLine(port, false));
  }
  listener.ShowMessage(kScanNoDeviceMessage);
  return std::nullopt;
}

}  // namespace norvane::serial
