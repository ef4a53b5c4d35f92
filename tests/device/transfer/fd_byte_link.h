#pragma once
// A ByteLink over a file descriptor (the controller side of a pseudo-terminal
// pair), so the sender can be tested against a real receiver process.
#include "device/transfer/byte_link.h"

namespace norvane::test {

// Polls the descriptor for the time-out, then moves what it can.
//
// `writeDelayMs` holds each write back that long. rb discards its input right
// after it has sent an answer; on a real line the answer's own travel time
// keeps the next packet from arriving before that, on a pseudo-terminal
// nothing does, and a loaded machine can let rb lose a packet.
class FdByteLink : public transfer::ByteLink {
 public:
  explicit FdByteLink(int fd, int writeDelayMs = 0) : fd_(fd), writeDelayMs_(writeDelayMs) {}
  int Write(const uint8_t* data, int count, int timeoutMs) override;
  int Read(uint8_t* buffer, int count, int timeoutMs) override;

 private:
  int fd_;
  int writeDelayMs_;
};

}  // namespace norvane::test
