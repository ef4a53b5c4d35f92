// Serial receive path: how fast bytes get through the event thread's
// one-byte reads, the owner's per-byte notice and the match window, over a
// real pseudo-terminal at full speed. A GSM module at 115200 baud delivers
// about 11,500 bytes/s; the receive path must stay far above that.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "serial/serial_port.h"
#include "tests/support/pty_pair.h"

namespace {

constexpr size_t kPayloadBytes = 16 * 1024 * 1024;
constexpr size_t kChunkBytes = 4096;
constexpr int kRounds = 3;

class CountingSink : public norvane::serial::SerialPortSink {
 public:
  void OnSerialByte(uint8_t, unsigned) override { bytes.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<size_t> bytes{0};
};

}  // namespace

int main() {
  using namespace std::chrono;
  for (int round = 0; round < kRounds; ++round) {
    norvane::test::PtyPair pty;
    CountingSink sink;
    norvane::serial::SerialPort port(norvane::serial::TermiosLineOpener(pty.terminalPath()));
    if (!port.OpenPort(&sink, 512, 1, 115200, 'N', 8, 1, norvane::serial::kEventRxChar) || !port.StartEventThread()) {
      std::fprintf(stderr, "cannot open %s\n", pty.terminalPath().c_str());
      return 1;
    }
    std::thread module([&pty] {
      if (pty.ReadController(seconds(10)).empty()) return;
      const std::string chunk(kChunkBytes, 'x');
      for (size_t sent = 0; sent < kPayloadBytes; sent += kChunkBytes) pty.WriteController(chunk);
      pty.WriteController("\r\nOK\r\n");
    });
    const auto start = steady_clock::now();
    const bool matched = port.SendAndWait("go\r", true, "OK", seconds(120));
    const double took = duration<double>(steady_clock::now() - start).count();
    module.join();
    std::printf("round %d: %s, %zu bytes in %.3f s = %.1f MB/s (%.0f bytes/s)\n", round + 1,
                matched ? "matched" : "NOT matched", sink.bytes.load(), took, sink.bytes.load() / took / 1e6,
                sink.bytes.load() / took);
  }
  return 0;
}
