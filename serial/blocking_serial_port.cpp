#include "serial/blocking_serial_port.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "serial/port_device_path.h"
#include "serial/termios_line.h"

namespace norvane::serial {
namespace {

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

// One call; while it moves nothing and time is left, rest and try again.
template <typename Call>
int Repeat(Call call, int timeoutMs, int failure) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const long moved = call();
    if (moved < 0) return failure;
    if (moved > 0) return static_cast<int>(moved);
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(kBlockingRetryPauseMs), left));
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
  line_->Purge();
  LineSettings settings;
  settings.baud = baud;
  std::string failedCall;
  const int code = CodeOf(line_->Configure(settings, failedCall));
  if (code != kPortOk) return code;
  line_->Purge();
  return kPortOk;
}

int BlockingSerialPort::Write(std::span<const uint8_t> bytes, int timeoutMs) {
  if (!line_) return kPortWriteFailed;
  return Repeat([&] { return line_->Write(bytes); }, timeoutMs, kPortWriteFailed);
}

int BlockingSerialPort::Read(std::span<uint8_t> buffer, int timeoutMs) {
  if (!line_) return kPortReadFailed;
  return Repeat([&] { return line_->Read(buffer); }, timeoutMs, kPortReadFailed);
}

void BlockingSerialPort::Close() { line_.reset(); }

}  // namespace norvane::serial
