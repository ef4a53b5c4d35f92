#pragma once
// The seam behind every serial port of the program: one open line to a
// device, with non-blocking reads and writes and a wait for line events.
//
// `TermiosLine` is the real one (a tty device); tests also drive the port
// classes over a scripted in-memory line. Events use the bit values the port
// classes' callers pass as the event mask.
//
// Thread contract: `Wake` may be called from any thread at any time; every
// other call is made by one thread at a time (the port classes serialise them
// under their port lock).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace norvane::serial {

// Line events, as bits of an event mask.
inline constexpr uint32_t kEventRxChar = 0x0001;   // a byte was received
inline constexpr uint32_t kEventRxFlag = 0x0002;   // the event character was received
inline constexpr uint32_t kEventTxReady = 0x0004;  // output can be written (reported by Wait with forWrite)
inline constexpr uint32_t kEventCts = 0x0008;      // clear-to-send changed
inline constexpr uint32_t kEventBreak = 0x0040;    // a break was received
inline constexpr uint32_t kEventError = 0x0080;    // framing, overrun or parity error
inline constexpr uint32_t kEventRing = 0x0100;     // ring indicator
inline constexpr uint32_t kEventHangUp = 0x10000;  // the device went away (unplugged); reported once

struct LineSettings {
  uint32_t baud = 115200;
  char parity = 'N';  // N, E, O, M or S
  int dataBits = 8;   // 5 to 8
  int stopBits = 1;   // 1 or 2
  bool xonXoff = false;
};

// Why a line could not be opened or configured.
enum class LineError { kNone, kNoSuchPort, kAccessDenied, kInvalidSettings, kSystem };

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // Applies the settings; on failure leaves the line as it was and names the
  // failing step in `failedCall` ("tcsetattr()", ...).
  virtual LineError Configure(const LineSettings& settings, std::string& failedCall) = 0;

  // One non-blocking read or write: the byte count (0 when nothing could
  // move), or -1 when the line failed.
  virtual long Read(std::span<uint8_t> buffer) = 0;
  virtual long Write(std::span<const uint8_t> bytes) = 0;

  // Bytes received and not yet read.
  virtual size_t BytesWaiting() = 0;
  // Discards unread input and unsent output.
  virtual void Purge() = 0;
  // Waits at most `timeoutMs` until written output has left, then discards
  // unread input, and the output too if it could not leave in time.
  virtual void FlushAndPurge(int timeoutMs) = 0;
  // Waits at most `timeoutMs` (-1: no limit) until bytes are waiting (with
  // kEventRxChar in `mask`), an
  // event of `mask` happened, output can be written (with `forWrite`), or
  // `Wake` was called; returns the events seen (kEventRxChar when bytes are
  // waiting, kEventHangUp once the device is gone), 0 after a wake or time-out.
  virtual uint32_t Wait(uint32_t mask, int timeoutMs, bool forWrite = false) = 0;
  // Ends a `Wait` in progress (or the next one) early.
  virtual void Wake() = 0;
};

struct OpenedLine {
  std::unique_ptr<SerialLine> line;  // null on failure
  LineError error = LineError::kNone;
  std::string detail;                // the system's error text on failure
};

}  // namespace norvane::serial
