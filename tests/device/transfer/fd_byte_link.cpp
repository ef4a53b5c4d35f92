/*
 * Waits with poll until the descriptor is ready, then makes a single read or write call. Both
 * methods return the bytes moved, which may be fewer than asked, 0 when nothing moved in time, and
 * -1 on failure.
 */
#include "tests/device/transfer/fd_byte_link.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace norvane::test {
namespace {

// 1 when the descriptor is ready for `events`, 0 on time-out, -1 on error or hang-up.
int WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  int ready;
  do {
    // A signal restarts the wait with the full time-out.
    ready = poll(&p, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return -1;
  if (ready == 0) return 0;
  // Data still readable after a hang-up counts as ready, so it is read before the error shows.
  return (p.revents & events) ? 1 : -1;
}

}  // namespace

int FdByteLink::Write(const uint8_t* data, int count, int timeoutMs) {
  if (writeDelayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(writeDelayMs_));
  const int ready = WaitFor(fd_, POLLOUT, timeoutMs);
  if (ready <= 0) return ready;
  const ssize_t wrote = ::write(fd_, data, static_cast<size_t>(count));
  if (wrote < 0) return errno == EAGAIN ? 0 : -1;
  return static_cast<int>(wrote);
}

int FdByteLink::Read(uint8_t* buffer, int count, int timeoutMs) {
  const int ready = WaitFor(fd_, POLLIN, timeoutMs);
  if (ready <= 0) return ready;
  const ssize_t got = ::read(fd_, buffer, static_cast<size_t>(count));
  if (got < 0) return errno == EAGAIN ? 0 : -1;
  return static_cast<int>(got);
}

}  // namespace norvane::test
