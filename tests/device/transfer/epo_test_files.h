/*
 * Writes files of one repeated byte and reads whole files back, both in binary mode so that sizes
 * and line ends stay exact.
 */
#pragma once
// EPO files of chosen sizes for the tests.
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace norvane::test {

inline void WriteEpoFile(const std::filesystem::path& path, size_t size, char fill = 'E') {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string bytes(size, fill);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file reads as an empty string, just like an empty one.
inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace norvane::test
