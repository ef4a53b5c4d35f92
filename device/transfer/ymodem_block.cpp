/*
 * Builds the byte sequences that a YMODEM sender puts on the line. Header data and file data go
 * through the same framing, which pads them to a fixed size and adds the check bytes. Nothing is
 * kept between calls, so a block can be rebuilt for a retry, in the other check mode if need be.
 */
#include "device/transfer/ymodem_block.h"

#include <algorithm>

namespace norvane::transfer {

uint16_t Crc16(const uint8_t* data, size_t size) {
  uint16_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    // Each byte enters at the top of the register, so its highest bit is handled first. A single
    // 0x01 reaches bit 15 after seven shifts, and the eighth leaves 0x1021.
    crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
  }
  return crc;
}

uint8_t Checksum8(const uint8_t* data, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + data[i]);
  return sum;
}

int BlockDataSize(size_t remaining, bool largeBlocksAllowed) {
  // Applied repeatedly to 1500 bytes, this gives one block of 1024 and four of 128, the last
  // holding 92 bytes.
  return largeBlocksAllowed && remaining >= static_cast<size_t>(kLargeBlockBytes) ? kLargeBlockBytes
                                                                                  : kSmallBlockBytes;
}

std::vector<uint8_t> FrameBlock(uint8_t blockNumber, const uint8_t* data, size_t size, int blockSize,
                                bool crcMode) {
  std::vector<uint8_t> block;
  // Five extra bytes: three in front of the data and at most two of check value.
  block.reserve(static_cast<size_t>(blockSize) + 5);
  block.push_back(blockSize == kLargeBlockBytes ? kStx : kSoh);
  block.push_back(blockNumber);
  block.push_back(static_cast<uint8_t>(255 - blockNumber));
  const size_t used = std::min(size, static_cast<size_t>(blockSize));
  block.insert(block.end(), data, data + used);
  // Padding comes before the check value, which covers the padded data as well.
  block.resize(3 + static_cast<size_t>(blockSize), kPadByte);
  const uint8_t* payload = block.data() + 3;
  if (crcMode) {
    const uint16_t crc = Crc16(payload, static_cast<size_t>(blockSize));
    block.push_back(static_cast<uint8_t>(crc >> 8));
    block.push_back(static_cast<uint8_t>(crc & 0xFF));
  } else {
    block.push_back(Checksum8(payload, static_cast<size_t>(blockSize)));
  }
  return block;
}

std::string HeaderFileName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

std::optional<std::vector<uint8_t>> BuildHeaderData(std::string_view name, uint64_t size) {
  const std::string digits = std::to_string(size);
  // name, NUL, digits, and at least one NUL after them.
  if (name.size() + 1 + digits.size() + 1 > static_cast<size_t>(kSmallBlockBytes)) return std::nullopt;
  std::vector<uint8_t> header(kSmallBlockBytes, 0);
  std::copy(name.begin(), name.end(), header.begin());
  // The zero fill supplies both NULs: for "a.bin" and 300 the digits land at offsets 6 to 8.
  std::copy(digits.begin(), digits.end(), header.begin() + static_cast<std::ptrdiff_t>(name.size() + 1));
  return header;
}

}  // namespace norvane::transfer
