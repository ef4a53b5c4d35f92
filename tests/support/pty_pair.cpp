/*
 * Opens a pseudo-terminal pair in raw mode and moves bytes through its controller side with
 * bounded polls. The controller is non-blocking, so the write and read loops wait in poll() and
 * look at the atomic descriptor again on each pass. Unplug() swaps that descriptor for -1, which
 * ends both loops. The terminal descriptor stays open from construction to destruction.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace norvane::test {
namespace {

void MakeRaw(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return;
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
}

}  // namespace

PtyPair::PtyPair() {
  char name[256] = {};
  int terminal = -1;
  int controller = -1;
  if (::openpty(&controller, &terminal, name, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  MakeRaw(terminal);
  MakeRaw(controller);
  ::fcntl(controller, F_SETFL, ::fcntl(controller, F_GETFL) | O_NONBLOCK);
  ::fcntl(controller, F_SETFD, FD_CLOEXEC);
  controller_ = controller;
  ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
  terminalHeld_ = terminal;
  terminalPath_ = name;
}

PtyPair::~PtyPair() {
  Unplug();
  if (terminalHeld_ >= 0) ::close(terminalHeld_);
}

bool PtyPair::WriteController(std::string_view bytes) {
  while (!bytes.empty()) {
    if (controller_ < 0) return false;
    const ssize_t n = ::write(controller_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    // A full buffer or a signal leads to a wait of at most 100 ms and another try. Other errors
    // give up, possibly with part of the bytes already written.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd pfd{controller_, POLLOUT, 0};
    ::poll(&pfd, 1, 100);
  }
  return true;
}

std::string PtyPair::ReadController(std::chrono::milliseconds timeout, std::chrono::milliseconds quiet) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (controller_ >= 0) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // Until the first byte the whole remaining time may pass, afterwards only `quiet`. With 1000
    // ms and 50 ms, bytes that arrive at 200 ms end the read at about 250 ms.
    if (!got.empty() && quiet < wait) wait = quiet;
    pollfd pfd{controller_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(wait.count()));
    if (ready == 0) {
      if (!got.empty()) break;
      continue;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buffer[512];
    const ssize_t n = ::read(controller_, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      continue;
    } else {
      break;  // EIO: nobody holds the terminal side (cannot happen while we hold it)
    }
  }
  return got;
}

void PtyPair::Unplug() {
  // The exchange hands the descriptor to one caller only, so the destructor closes nothing after
  // an explicit Unplug().
  const int controller = controller_.exchange(-1);
  if (controller >= 0) ::close(controller);
}

void PtyPair::LinkAs(const std::filesystem::path& link) const {
  std::filesystem::create_symlink(terminalPath_, link);
}

}  // namespace norvane::test
