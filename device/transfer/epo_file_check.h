#pragma once
// The check an EPO (extended prediction orbit) file must pass before it is
// offered to a tracker: whole 60-byte records, not empty, not larger than the
// tracker can hold.
#include <cstdint>
#include <filesystem>

namespace norvane::transfer {

inline constexpr uint64_t kEpoRecordBytes = 60;
inline constexpr uint64_t kEpoMaxBytes = 268800;  // 0x41A00
inline constexpr uint64_t kEpoUnitBytes = 180;

// Number of 180-byte units (rounded up) of a file of `size` bytes that passes
// the check; 0 when it fails.
uint32_t EpoUnitCount(uint64_t size);

// The unit count of the file at `path`; 0 when it does not exist, cannot be
// read, or fails the check.
uint32_t CheckEpoFile(const std::filesystem::path& path);

}  // namespace norvane::transfer
