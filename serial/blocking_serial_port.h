#pragma once
// A plain synchronous serial port whose reads return at once with what is
// there, for callers that drive the timing themselves (firmware upload).
//
// Thread contract: one thread at a time; not shared.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "serial/serial_line.h"

namespace norvane::serial {

// Result codes of the blocking port; byte counts are returned as they are.
inline constexpr int kPortOk = 0;
inline constexpr int kPortSystemError = -100;
inline constexpr int kPortNoSuchPort = -101;      // also for port numbers above 999
inline constexpr int kPortAccessDenied = -102;    // the port is in use
inline constexpr int kPortInvalidSettings = -103;
inline constexpr int kPortWriteFailed = -104;
inline constexpr int kPortReadFailed = -105;

class BlockingSerialPort {
 public:
  // `deviceTemplate` maps port numbers to devices (the setting "COMDEVICE").
  explicit BlockingSerialPort(std::string deviceTemplate);
  // Adopts a line opened elsewhere (a device given by path, or a test's line).
  explicit BlockingSerialPort(std::unique_ptr<SerialLine> line);
  ~BlockingSerialPort();
  BlockingSerialPort(const BlockingSerialPort&) = delete;
  BlockingSerialPort& operator=(const BlockingSerialPort&) = delete;

  int Open(unsigned port);
  int OpenDevice(const std::string& devicePath);
  // 8 data bits, no parity, one stop bit at `baud`; purges both directions.
  int Configure(uint32_t baud);
  // Bytes moved (0 once `timeoutMs` passed without any), or a result code.
  int Write(std::span<const uint8_t> bytes, int timeoutMs);
  int Read(std::span<uint8_t> buffer, int timeoutMs);
  void Close();

  bool IsOpen() const { return line_ != nullptr; }
  // The system's text for the last failed open.
  const std::string& lastErrorText() const { return lastErrorText_; }

 private:
  std::string deviceTemplate_;
  std::unique_ptr<SerialLine> line_;
  std::string lastErrorText_;
};

}  // namespace norvane::serial
