/*
 * Opens a tty without blocking, takes exclusive hold of it and pairs its descriptor with an
 * eventfd; a TermiosLine then owns both and closes them. Configure puts the line into raw mode,
 * after which a caller sleeps in Wait and moves bytes with Read and Write, which return at once: 0
 * means nothing moved for now, -1 a failure. Wake ends a Wait through the eventfd. Once a hang-up
 * has been seen, hungUp_ stays set and the data calls no longer touch the device.
 */
#include "serial/termios_line.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/system_error_text.h"

namespace norvane::serial {
namespace {

// How often the driver's interrupt counters are looked at while someone waits
// for modem-line, break or error events: the driver offers no wait for them
// that can be woken together with received bytes.
constexpr int kCounterPollIntervalMs = 50;
constexpr int kFlushPollMs = 2;

// The events that only the driver's counters can reveal; received bytes and room to write come
// from poll itself.
constexpr uint32_t kCounterEvents = kEventCts | kEventBreak | kEventError | kEventRing;

struct BaudCode {
  uint32_t baud;
  speed_t code;
};
constexpr BaudCode kBaudCodes[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},      {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},  {460800, B460800},
    {921600, B921600},
};

// Only exact table entries match: 14400 gives false and leaves code alone, so Configure refuses it
// before anything reaches the device.
bool ToSpeed(uint32_t baud, speed_t& code) {
  for (const BaudCode& entry : kBaudCodes) {
    if (entry.baud == baud) {
      code = entry.code;
      return true;
    }
  }
  return false;
}

class TermiosLine final : public SerialLine {
 public:
  // The first reading is the baseline, so that breaks or errors counted before the open are not
  // reported as new. If the driver keeps no counters, this fails once and Wait never polls for
  // them.
  TermiosLine(int fd, int wakeFd) : fd_(fd), wakeFd_(wakeFd) { haveCounters_ = ReadCounters(counters_); }
  ~TermiosLine() override {
    ::close(fd_);
    ::close(wakeFd_);
  }
  TermiosLine(const TermiosLine&) = delete;
  TermiosLine& operator=(const TermiosLine&) = delete;

  // Edits a copy of the current settings and applies it in one call near the end, so settings
  // refused by the checks before that leave the line as it was.
  LineError Configure(const LineSettings& settings, std::string& failedCall) override {
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) {
      failedCall = "tcgetattr()";
      return LineError::kSystem;
    }
    speed_t speed = B0;
    if (!ToSpeed(settings.baud, speed) || settings.dataBits < 5 || settings.dataBits > 8 ||
        (settings.stopBits != 1 && settings.stopBits != 2)) {
      failedCall = "cfsetspeed()";
      return LineError::kInvalidSettings;
    }
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, speed);
    // Each of these fields is cleared before bits are ORed in. cfmakeraw has just set CS8, and CS5
    // is zero on Linux, so without this a request for 5 data bits would stay at 8.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL ignores the modem control lines, so a missing carrier neither blocks nor hangs up the
    // line; CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // The range check above keeps the index within 0 to 3: 7 data bits give index 2, CS7.
    tio.c_cflag |= kSizes[settings.dataBits - 5];
    if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
    switch (settings.parity) {
      case 'N': case 'n': break;
      case 'E': case 'e': tio.c_cflag |= PARENB; break;
      case 'O': case 'o': tio.c_cflag |= PARENB | PARODD; break;
      // CMSPAR makes the parity bit constant: with PARODD it is always 1 (mark), without it always
      // 0 (space).
      case 'M': case 'm': tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
      case 'S': case 's': tio.c_cflag |= PARENB | CMSPAR; break;
      default:
        failedCall = "cfsetspeed()";
        return LineError::kInvalidSettings;
    }
    // Raw mode leaves input flow control as it was: a line without it must
    // not keep what its last user set.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (settings.xonXoff) {
      tio.c_iflag |= IXON | IXOFF;
      tio.c_cc[VSTART] = 0x11;
      tio.c_cc[VSTOP] = 0x13;
    }
    // With both at zero a read never waits for bytes; Wait does the sleeping.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
      failedCall = "tcsetattr()";
      return errno == EINVAL ? LineError::kInvalidSettings : LineError::kSystem;
    }
    // tcsetattr succeeds when any part was applied: a driver that silently
    // kept its old size or parity has refused the settings.
    termios applied{};
    constexpr tcflag_t kChecked = CSIZE | PARENB | PARODD | CSTOPB;
    // For example, a driver asked for 7 bits that stays at 8 reads back CS8 and is reported as
    // refusing the settings.
    if (::tcgetattr(fd_, &applied) != 0 || (applied.c_cflag & kChecked) != (tio.c_cflag & kChecked)) {
      failedCall = "tcsetattr()";
      return LineError::kInvalidSettings;
    }
    return LineError::kNone;
  }

  long Read(std::span<uint8_t> buffer) override {
    if (hungUp_) return -1;
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n > 0) return n;
    if (n == 0) {
      // A raw line without VMIN reads 0 both when idle and after a hang-up.
      pollfd pfd{fd_, POLLIN, 0};
      // The zero timeout only asks for the present state. No hang-up flag means the line is merely
      // idle, and so does a failed poll.
      if (::poll(&pfd, 1, 0) <= 0 || (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) return 0;
    } else if (errno == EAGAIN || errno == EINTR) {
      return 0;
    }
    hungUp_ = true;  // EIO or a hang-up: the device went away
    return -1;
  }

  // May accept only part of the bytes; the caller has to offer the rest again, and Wait with
  // forWrite tells when there is room. Of the errors, only EIO marks the device as gone.
  long Write(std::span<const uint8_t> bytes) override {
    if (hungUp_) return -1;
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n >= 0) return n;
    if (errno == EAGAIN || errno == EINTR) return 0;
    if (errno == EIO) hungUp_ = true;
    return -1;
  }

  size_t BytesWaiting() override {
    int waiting = 0;
    if (hungUp_ || ::ioctl(fd_, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
    return static_cast<size_t>(waiting);
  }

  void Purge() override {
    if (!hungUp_) ::tcflush(fd_, TCIOFLUSH);
  }

  void FlushAndPurge(int timeoutMs) override {
    if (hungUp_) return;
    // Polled, not tcdrain(): a line stopped by flow control would hold that for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Stays 0 if the first query fails, and then only input is discarded. If the deadline passes
    // with bytes still unsent, output is dropped as well.
    int unsent = 0;
    while (::ioctl(fd_, TIOCOUTQ, &unsent) == 0 && unsent > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kFlushPollMs));
    }
    ::tcflush(fd_, unsent > 0 ? TCIOFLUSH : TCIFLUSH);
  }

  // Returns 0 on a wake, a timeout or a failed poll, otherwise the events seen. A negative
  // timeoutMs waits without limit. A wake wins over line events that are ready at the same moment;
  // unread bytes show up again in the next call.
  uint32_t Wait(uint32_t mask, int timeoutMs, bool forWrite) override {
    const bool watchCounters = haveCounters_ && (mask & kCounterEvents) != 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int slice = timeoutMs;
      if (timeoutMs >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A deadline already past must give 0, since poll takes a negative timeout as endless.
        slice = static_cast<int>(std::max<long long>(0, left.count()));
      }
      // With counters watched, a timeout of 120 ms is slept in slices of about 50, 50 and 20 ms,
      // and an endless one in slices of 50.
      if (watchCounters && (slice < 0 || slice > kCounterPollIntervalMs)) slice = kCounterPollIntervalMs;

      pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, 0, 0}};
      // Once the device is gone its descriptor polls ready for ever: watch only the wake.
      if (!hungUp_) {
        // May be 0 when only counter events are wanted; poll reports hang-ups and errors even so.
        fds[1].events = static_cast<short>(((mask & kEventRxChar) ? POLLIN : 0) | (forWrite ? POLLOUT : 0));
      }
      const int ready = ::poll(fds, hungUp_ ? 1 : 2, slice);
      if (ready < 0 && errno != EINTR) return 0;
      uint32_t events = 0;
      if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
        uint64_t count = 0;
        // Reading resets the eventfd to zero, so several wakes before this point end just one
        // Wait.
        [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
        return 0;
      }
      if (ready > 0 && !hungUp_) {
        // A hang-up is held back while received bytes are still waiting, so that the caller can
        // read them first.
        if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && BytesWaiting() == 0) {
          hungUp_ = true;
          return kEventHangUp;
        }
        if ((fds[1].revents & POLLIN) != 0) events |= kEventRxChar;
        if ((fds[1].revents & POLLOUT) != 0) events |= kEventTxReady;
      }
      // CounterEvents moves the baseline for every counter, so a change outside the mask is
      // dropped, not kept for a later call.
      if (watchCounters) events |= CounterEvents() & mask;
      if (events != 0) return events;
      if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return 0;
    }
  }

  // The eventfd keeps its count, so a wake sent before Wait begins still ends it.
  void Wake() override {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }

 private:
  bool ReadCounters(serial_icounter_struct& counters) const {
    return ::ioctl(fd_, TIOCGICOUNT, &counters) == 0;
  }

  // Events whose counters moved since the last look.
  uint32_t CounterEvents() {
    serial_icounter_struct now{};
    if (!ReadCounters(now)) return 0;
    uint32_t events = 0;
    // Compared for inequality, not order, so a counter that wraps still counts as moved. Several
    // changes between two looks give one event.
    if (now.cts != counters_.cts) events |= kEventCts;
    if (now.brk != counters_.brk) events |= kEventBreak;
    if (now.frame != counters_.frame || now.overrun != counters_.overrun || now.parity != counters_.parity ||
        now.buf_overrun != counters_.buf_overrun) {
      events |= kEventError;
    }
    if (now.rng != counters_.rng) events |= kEventRing;
    counters_ = now;
    return events;
  }

  int fd_;
  int wakeFd_;
  bool hungUp_ = false;
  bool haveCounters_ = false;
  serial_icounter_struct counters_{};
};

// ENOTTY comes from the tcgetattr probe: a path that is no tty is reported as no such port.
LineError ErrorOfOpen(int error) {
  switch (error) {
    case ENOENT: case ENODEV: case ENXIO: case ENOTDIR: case ENOTTY: return LineError::kNoSuchPort;
    case EACCES: case EPERM: case EBUSY: case EWOULDBLOCK: return LineError::kAccessDenied;
    default: return LineError::kSystem;
  }
}

OpenedLine Failed(int error) {
  OpenedLine result;
  result.error = ErrorOfOpen(error);
  result.detail = SystemErrorText(error);
  return result;
}

}  // namespace

OpenedLine OpenTermiosLine(const std::string& devicePath) {
  // O_NONBLOCK also keeps the open itself from waiting for a carrier, and O_NOCTTY keeps the tty
  // from becoming the controlling terminal.
  const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Failed(errno);
  termios probe{};
  if (::tcgetattr(fd, &probe) != 0) {  // a plain file or anything else that is no tty
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return Failed(error);
  }
  // Not shared: the lock keeps out every other opener of this program, TIOCEXCL
  // other programs that do not run as root.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
    const int error = errno;
    ::close(fd);
    // Both codes map to kAccessDenied; the swap only makes the detail text say that the device is
    // busy.
    return Failed(error == EWOULDBLOCK ? EBUSY : error);
  }
  const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) {
    const int error = errno;
    ::close(fd);
    return Failed(error);
  }
  OpenedLine result;
  result.line = std::make_unique<TermiosLine>(fd, wakeFd);
  return result;
}

}  // namespace norvane::serial
