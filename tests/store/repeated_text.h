#pragma once
// Long texts for the store tests: one piece (often one multi-byte character)
// over and over, to fill a column past its length.
#include <cstddef>
#include <string>

namespace norvane::test {

inline std::string Repeat(const std::string& piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

}  // namespace norvane::test
