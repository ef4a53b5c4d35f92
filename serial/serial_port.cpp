#include "serial/serial_port.h"

#include <algorithm>
#include <cstring>

#include "platform/named_thread.h"
#include "serial/port_device_path.h"
#include "serial/termios_line.h"

namespace norvane::serial {

LineOpener TermiosLineOpener(std::string deviceTemplate) {
  return [deviceTemplate = std::move(deviceTemplate)](unsigned port) {
    if (port < kFirstComPort || port > kLastComPort) {
      OpenedLine refused;
      refused.error = LineError::kNoSuchPort;
      return refused;
    }
    return OpenTermiosLine(PortDevicePath(deviceTemplate, port));
  };
}

SerialPort::SerialPort(LineOpener opener) : opener_(std::move(opener)) {}

SerialPort::~SerialPort() {
  StopEventThread();
  std::lock_guard lock(portLock_);
  line_.reset();
}

void SerialPort::StopEventThread() {
  if (!thread_.joinable()) return;
  shutdown_ = true;
  if (line_) line_->Wake();
  thread_.join();
  shutdown_ = false;
}

bool SerialPort::OpenPort(SerialPortSink* owner, size_t writeBufferSize, unsigned port, uint32_t baud, char parity,
                          int dataBits, int stopBits, uint32_t eventMask) {
  StopEventThread();
  {
    std::lock_guard lock(matchLock_);
    expected_.clear();
    waiting_ = false;
    replied_ = false;
  }
  writeRequested_ = false;
  owner_ = owner;
  {
    std::lock_guard lock(writeLock_);
    writeBuffer_.assign(writeBufferSize, 0);
    writeLength_ = 0;
  }
  port_ = port;
  eventMask_ = eventMask;

  std::lock_guard lock(portLock_);
  line_.reset();
  OpenedLine opened = opener_(port);
  if (!opened.line) return false;
  line_ = std::move(opened.line);

  LineSettings settings;
  settings.baud = baud;
  settings.parity = parity;
  settings.dataBits = dataBits;
  settings.stopBits = stopBits;
  settings.xonXoff = true;
  std::string failedCall;
  if (line_->Configure(settings, failedCall) != LineError::kNone) ReportError(failedCall);
  line_->Purge();
  return true;
}

bool SerialPort::StartEventThread() {
  if (thread_.joinable()) return alive_;
  if (!line_) return false;  // never opened: a thread would have nothing to wait on
  try {
    alive_ = true;
    thread_ = NamedThread("nv-serial", [this] { EventLoop(); });
  } catch (const std::system_error&) {
    alive_ = false;
    return false;
  }
  return true;
}

bool SerialPort::SendAndWait(std::string_view data, bool wait, std::string_view expected,
                             std::chrono::milliseconds timeout) {
  if (wait && expected.size() > kExpectedReplyMaxChars) return false;
  {
    std::lock_guard lock(writeLock_);
    if (data.size() >= writeBuffer_.size()) return false;  // room for the terminator, as the buffer always had
    std::memcpy(writeBuffer_.data(), data.data(), data.size());
    writeBuffer_[data.size()] = 0;
    writeLength_ = data.size();
  }
  if (wait) {
    // Armed before the write is handed over, so that a reply arriving at once
    // is not lost; with an empty window, so that the tail of an earlier reply
    // cannot complete this one.
    std::lock_guard lock(matchLock_);
    expected_.assign(expected);
    matchCount_ = 0;
    waiting_ = true;
    replied_ = false;
  }
  writeRequested_ = true;
  if (line_) line_->Wake();  // line_ changes only in OpenPort, on this same thread
  if (!wait) return true;

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  std::unique_lock lock(matchLock_);
  for (;;) {
    const auto slice = pump_ ? std::min<Clock::time_point>(deadline, Clock::now() + std::chrono::milliseconds(kWaitPumpIntervalMs))
                             : deadline;
    if (replyEvent_.wait_until(lock, slice, [this] { return replied_; })) {
      replied_ = false;
      waiting_ = false;
      return true;
    }
    if (pump_) {
      lock.unlock();
      const bool goOn = pump_();
      lock.lock();
      if (!goOn) {
        waiting_ = false;
        return false;
      }
      if (replied_) continue;
    }
    if (Clock::now() >= deadline) {
      waiting_ = false;
      return false;
    }
  }
}

void SerialPort::EventLoop() {
  {
    std::lock_guard lock(portLock_);
    if (line_) line_->Purge();
  }
  while (!shutdown_) {
    if (writeRequested_.exchange(false)) Write();
    if (shutdown_) break;
    const uint32_t events = line_ ? line_->Wait(eventMask_, -1) : 0;
    if (events & kEventHangUp) ReportError("poll()");
    struct {
      uint32_t event;
      SerialNotice notice;
    } const kNoticeOrder[] = {
        {kEventCts, SerialNotice::kCts},     {kEventRxFlag, SerialNotice::kFlagChar},
        {kEventBreak, SerialNotice::kBreak}, {kEventError, SerialNotice::kError},
        {kEventRing, SerialNotice::kRing},
    };
    for (const auto& entry : kNoticeOrder) {
      if ((events & eventMask_ & entry.event) && owner_) owner_->OnSerialNotice(entry.notice, port_);
    }
    if (events & kEventRxChar) Receive();
  }
  alive_ = false;
}

void SerialPort::Receive() {
  // Bytes are taken in blocks (one system call per byte held the receive path
  // to about 65 KB/s) but handed on one at a time, exactly as they came.
  uint8_t block[kReceiveBlockBytes];
  for (;;) {
    long n = 0;
    {
      std::lock_guard lock(portLock_);
      const size_t waiting = line_->BytesWaiting();
      if (waiting == 0) return;
      n = line_->Read({block, std::min(waiting, sizeof block)});
      if (n < 0) ReportError("read()");
      if (n <= 0) return;
    }
    for (long i = 0; i < n; ++i) {
      // The owner gets the byte before a waiting SendAndWait learns of the
      // match, so its reply buffer holds the whole reply when the wait returns.
      if (owner_) owner_->OnSerialByte(block[i], port_);
      Match(block[i]);
    }
  }
}

void SerialPort::Match(uint8_t byte) {
  std::lock_guard lock(matchLock_);
  const size_t length = expected_.size();
  if (!waiting_ || length == 0) return;
  // Keep the last `length` bytes: drop the oldest once the window is full.
  if (matchCount_ >= length) {
    std::memmove(matchWindow_, matchWindow_ + matchCount_ - (length - 1), length - 1);
    matchCount_ = length - 1;
  }
  matchWindow_[matchCount_++] = byte;
  if (matchCount_ == length && std::memcmp(matchWindow_, expected_.data(), length) == 0) {
    matchCount_ = 0;
    replied_ = true;
    replyEvent_.notify_all();
  }
}

void SerialPort::Write() {
  std::vector<uint8_t> bytes;
  {
    std::lock_guard lock(writeLock_);
    bytes.assign(writeBuffer_.begin(), writeBuffer_.begin() + static_cast<std::ptrdiff_t>(writeLength_));
  }
  std::lock_guard lock(portLock_);
  if (!line_) return;
  // Every command starts clean: unread input and unsent output are discarded.
  line_->Purge();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
  std::span<const uint8_t> rest(bytes);
  while (!rest.empty() && !shutdown_) {
    const long n = line_->Write(rest);
    if (n < 0) {
      ReportError("write()");
      return;
    }
    rest = rest.subspan(static_cast<size_t>(n));
    if (rest.empty()) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ReportError("write()");
      return;
    }
    if (n == 0) line_->Wait(0, static_cast<int>(left.count()), true);
  }
}

void SerialPort::ReportError(std::string_view call) {
  if (errorHook_) errorHook_(call);
}

}  // namespace norvane::serial
