#include "serial/blocking_serial_port.h"

#include <chrono>

#include "serial/port_device_path.h"
#include "serial/termios_line.h"

namespace norvane::serial {
namespace {

// Enough for a full kernel output buffer to leave at 115200 baud, many times over.
constexpr int kFlushBeforePurgeMs = 2000;

int CodeOf(LineError error) {
  switch (error) {
    case LineError::kNone: return kPortOk;
    case LineError::kNoSuchPort: return kPortNoSuchPort;
    case LineError::kAccessDenied: return kPortAccessDenied;
    case LineError::kInvalidSettings: return kPortInvalidSettings;
    case LineError::kSystem: break;
  }
  return kPortSystemError;
}

// One call; while it moves nothing and time is left, sleep on the line until
// it can move bytes, so an answer is taken the moment it arrives.
template <typename Call>
int Repeat(SerialLine& line, bool forWrite, Call call, int timeoutMs, int failure) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const long moved = call();
    if (moved < 0) return failure;
    if (moved > 0) return static_cast<int>(moved);
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    // Rounded up: a wait cut short by rounding down would end in a burst of empty calls.
    const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(left);
    // A hang-up needs no handling here: the next call fails on it.
    line.Wait(forWrite ? 0 : kEventRxChar, static_cast<int>(leftMs.count()), forWrite);
  }
}

}  // namespace

BlockingSerialPort::BlockingSerialPort(std::string deviceTemplate) : deviceTemplate_(std::move(deviceTemplate)) {}

BlockingSerialPort::BlockingSerialPort(std::unique_ptr<SerialLine> line) : line_(std::move(line)) {}

BlockingSerialPort::~BlockingSerialPort() = default;

int BlockingSerialPort::Open(unsigned port) {
  if (port > kLastBlockingComPort || port < kFirstComPort) return kPortNoSuchPort;
  return OpenDevice(PortDevicePath(deviceTemplate_, port));
}

int BlockingSerialPort::OpenDevice(const std::string& devicePath) {
  Close();
  OpenedLine opened = OpenTermiosLine(devicePath);
  lastErrorText_ = opened.detail;
  if (!opened.line) return CodeOf(opened.error);
  line_ = std::move(opened.line);
  return kPortOk;
}

int BlockingSerialPort::Configure(uint32_t baud) {
  if (!line_) return kPortSystemError;
  // What was written goes out first; only what came in before is stale.
  line_->FlushAndPurge(kFlushBeforePurgeMs);
  LineSettings settings;
  settings.baud = baud;
  std::string failedCall;
  const int code = CodeOf(line_->Configure(settings, failedCall));
  if (code != kPortOk) return code;
  line_->FlushAndPurge(kFlushBeforePurgeMs);
  return kPortOk;
}

int BlockingSerialPort::Write(std::span<const uint8_t> bytes, int timeoutMs) {
  if (!line_) return kPortWriteFailed;
  return Repeat(*line_, true, [&] { return line_->Write(bytes); }, timeoutMs, kPortWriteFailed);
}

int BlockingSerialPort::Read(std::span<uint8_t> buffer, int timeoutMs) {
  if (!line_) return kPortReadFailed;
  return Repeat(*line_, false, [&] { return line_->Read(buffer); }, timeoutMs, kPortReadFailed);
}

void BlockingSerialPort::Close() { line_.reset(); }

}  // namespace norvane::serial
