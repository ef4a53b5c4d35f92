#pragma once
// The byte pipe the YMODEM sender talks through: a serial port in the product,
// a pseudo-terminal or a scripted receiver in tests.
//
// Thread contract: one thread drives a link at a time; implementations need no locking.
#include <cstdint>

namespace norvane::transfer {

class ByteLink {
 public:
  virtual ~ByteLink() = default;

  // Writes up to `count` bytes, waiting at most `timeoutMs` for the first to go.
  // Returns the bytes written, 0 when none could be written in time, or a negative error.
  virtual int Write(const uint8_t* data, int count, int timeoutMs) = 0;

  // Reads up to `count` bytes, waiting at most `timeoutMs` (0: only what is waiting).
  // Returns the bytes read, 0 on time-out, or a negative error.
  virtual int Read(uint8_t* buffer, int count, int timeoutMs) = 0;
};

}  // namespace norvane::transfer
