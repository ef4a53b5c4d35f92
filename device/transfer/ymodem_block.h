#pragma once
// Building the blocks of an XMODEM/YMODEM transfer: pure functions over bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvane::transfer {

// Protocol bytes, as the published XMODEM/YMODEM descriptions define them.
inline constexpr uint8_t kSoh = 0x01;  // starts a 128-byte block
inline constexpr uint8_t kStx = 0x02;  // starts a 1024-byte block
inline constexpr uint8_t kEot = 0x04;
inline constexpr uint8_t kAck = 0x06;
inline constexpr uint8_t kNak = 0x15;
inline constexpr uint8_t kCan = 0x18;
inline constexpr uint8_t kCrcStart = 'C';
inline constexpr uint8_t kStreamStart = 'G';
inline constexpr uint8_t kPadByte = 0x1A;

inline constexpr int kSmallBlockBytes = 128;
inline constexpr int kLargeBlockBytes = 1024;

// CRC-16 with polynomial 0x1021, initial value 0, no reflection.
uint16_t Crc16(const uint8_t* data, size_t size);

// 8-bit sum of the bytes.
uint8_t Checksum8(const uint8_t* data, size_t size);

// Data bytes of the next block: 1024 when large blocks are allowed and at least
// that many remain, otherwise 128.
int BlockDataSize(size_t remaining, bool largeBlocksAllowed);

// One framed block: type, number, 255 - number, `data` padded with 0x1A to
// `blockSize`, then CRC-16 (high byte first) or the 8-bit checksum.
std::vector<uint8_t> FrameBlock(uint8_t blockNumber, const uint8_t* data, size_t size,
                                int blockSize, bool crcMode);

// The name that goes into the header block: the last component of `path`
// (after "/" or "\"), A-Z lower-cased. Folders stay out of the header: they
// would reveal the operator's folders, and receivers refuse names with them.
std::string HeaderFileName(std::string_view path);

// The 128-byte header block data: name, NUL, size in decimal, zero-filled.
// Empty when name and size do not fit with a terminating NUL.
std::optional<std::vector<uint8_t>> BuildHeaderData(std::string_view name, uint64_t size);

}  // namespace norvane::transfer
