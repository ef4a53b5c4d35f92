/*
 * Judges a file by its length alone, never its content, and turns that length into units.
 */
#include "device/transfer/epo_file_check.h"

#include <fstream>

namespace norvane::transfer {

uint32_t EpoUnitCount(uint64_t size) {
  if (size == 0 || size % kEpoRecordBytes != 0 || size > kEpoMaxBytes) return 0;
  // Rounds up: 240 bytes give (240 + 179) / 180 = 2, and 60 bytes give 1.
  return static_cast<uint32_t>((size + kEpoUnitBytes - 1) / kEpoUnitBytes);
}

uint32_t CheckEpoFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return 0;
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return 0;
  const std::streamoff size = file.tellg();
  if (size < 0) return 0;
  return EpoUnitCount(static_cast<uint64_t>(size));
}

}  // namespace norvane::transfer
