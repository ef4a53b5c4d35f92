#pragma once
// A transfer source over bytes in memory, which can be told to fail.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/transfer/transfer_source.h"

namespace norvane::test {

class MemorySource : public transfer::TransferSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes, size_t failAfter = SIZE_MAX)
      : bytes_(std::move(bytes)), failAfter_(failAfter) {}

  int Read(uint8_t* buffer, int capacity) override {
    if (offset_ >= failAfter_) return transfer::kSourceEndedEarly;
    const size_t n = std::min(bytes_.size() - offset_, static_cast<size_t>(capacity));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), n, buffer);
    offset_ += n;
    return static_cast<int>(n);
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t failAfter_;
  size_t offset_ = 0;
};

// Bytes that differ from block to block, so a block sent twice or out of order shows.
inline std::vector<uint8_t> PatternBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

}  // namespace norvane::test
