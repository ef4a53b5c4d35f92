#pragma once
// A tracker on loopback for tests: connects, sends partial or whole frames,
// reads answers with a time-out, closes politely or with a reset.
#include <cstdint>
#include <string>
#include <string_view>

namespace norvane::test {

class FakeTracker {
 public:
  static constexpr int kDefaultWaitMs = 10000;

  explicit FakeTracker(uint16_t port);
  ~FakeTracker();
  FakeTracker(const FakeTracker&) = delete;
  FakeTracker& operator=(const FakeTracker&) = delete;

  bool connected() const { return fd_ >= 0; }
  void Send(std::string_view bytes);
  // Reads until `count` bytes arrived, the peer closed, or the time-out passed.
  std::string Receive(size_t count, int timeoutMs = kDefaultWaitMs);
  // True when the server closed the connection (end of stream or reset) within the time-out.
  bool WaitForClose(int timeoutMs = kDefaultWaitMs);
  // Closes with a reset (RST) instead of a FIN.
  void Reset();
  void Close();
  // Shrinks the receive buffer so that unread answers back up quickly.
  void SetSmallReceiveBuffer();

 private:
  int fd_ = -1;
};

}  // namespace norvane::test
