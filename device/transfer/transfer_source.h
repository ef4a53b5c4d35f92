#pragma once
// Where the YMODEM sender takes the file's bytes from.
//
// Thread contract: used by the one thread that runs the transfer.
#include <cstdint>

namespace norvane::transfer {

// Result of a read when the data ended before the announced size.
inline constexpr int kSourceEndedEarly = -300;

class TransferSource {
 public:
  virtual ~TransferSource() = default;

  // Fills `buffer` with up to `capacity` bytes (the sender asks for at most 1024).
  // Returns the bytes read, 0 at the end, or kSourceEndedEarly.
  virtual int Read(uint8_t* buffer, int capacity) = 0;
};

}  // namespace norvane::transfer
