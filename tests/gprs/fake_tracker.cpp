/*
 * Drives one blocking loopback socket through a single descriptor, where -1 means not connected
 * and makes sending and reading return at once. Both reading methods poll against a fixed deadline
 * before each recv, so silence cannot hold a test past its time-out. Send has no deadline and can
 * block while the peer's buffers are full.
 */
#include "tests/gprs/fake_tracker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace norvane::test {

FakeTracker::FakeTracker(uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
}

FakeTracker::~FakeTracker() { Close(); }

void FakeTracker::Send(std::string_view bytes) {
  while (fd_ >= 0 && !bytes.empty()) {
    // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and end the test process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

std::string FakeTracker::Receive(size_t count, int timeoutMs) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (fd_ >= 0 && received.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[2048];
    // Capped at what is still wanted: with "$OK!$OK!" waiting, Receive(4) takes the first answer
    // and leaves the second for the next call.
    const ssize_t n = ::recv(fd_, chunk, std::min(sizeof chunk, count - received.size()), 0);
    if (n <= 0) break;
    received.append(chunk, static_cast<size_t>(n));
  }
  return received;
}

bool FakeTracker::WaitForClose(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (fd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[2048];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // Data still arriving is discarded and the wait goes on; a reset shows up as an error and
    // counts as closed.
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
  }
  return true;
}

void FakeTracker::Reset() {
  if (fd_ < 0) return;
  // Lingering on with zero seconds makes close drop unsent data and send RST.
  const linger abort{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  Close();
}

void FakeTracker::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Lets the destructor call Close again after Reset without closing a reused descriptor number.
  fd_ = -1;
}

void FakeTracker::SetSmallReceiveBuffer() {
  const int size = 1024;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

}  // namespace norvane::test
