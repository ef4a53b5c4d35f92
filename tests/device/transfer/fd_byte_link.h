#pragma once
// A ByteLink over a file descriptor (the controller side of a pseudo-terminal
// pair), so the sender can be tested against a real receiver process.
#include "device/transfer/byte_link.h"

namespace norvane::test {

// Polls the descriptor for the time-out, then moves what it can.
class FdByteLink : public transfer::ByteLink {
 public:
  explicit FdByteLink(int fd) : fd_(fd) {}
  int Write(const uint8_t* data, int count, int timeoutMs) override;
  int Read(uint8_t* buffer, int count, int timeoutMs) override;

 private:
  int fd_;
};

}  // namespace norvane::test
