#include "platform/inert_text.h"

#include <cstdint>

namespace norvane {
namespace {

// Length of the well-formed UTF-8 sequence of two or more bytes starting at
// `at`, or 0 when there is none (RFC 3629 table of well-formed byte sequences).
size_t MultiByteLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint8_t secondLow = 0x80;
  uint8_t secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;   // overlong
    if (lead == 0xED) secondHigh = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;   // overlong
    if (lead == 0xF4) secondHigh = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() - at < length || byte(1) < secondLow || byte(1) > secondHigh) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// C1 controls (U+0080..U+009F) and the line/paragraph separators U+2028/U+2029.
bool BreaksOrControls(std::string_view sequence) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(sequence[i]); };
  if (sequence.size() == 2) return byte(0) == 0xC2 && byte(1) <= 0x9F;
  return sequence.size() == 3 && byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9);
}

void AppendHexEscapes(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
}

}  // namespace

std::string InertLogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
      ++at;
    } else if (c == '\r' || c == '\n' || c == '\t') {
      out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\t";
      ++at;
    } else if (const size_t length = byte >= 0x80 ? MultiByteLength(text, at) : 0; length != 0) {
      const std::string_view sequence = text.substr(at, length);
      if (BreaksOrControls(sequence)) {
        AppendHexEscapes(out, sequence);
      } else {
        out += sequence;
      }
      at += length;
    } else {
      // A control byte, or a byte that starts no well-formed sequence: escape
      // it alone, so that what follows is read afresh.
      AppendHexEscapes(out, text.substr(at, 1));
      ++at;
    }
  }
  return out;
}

std::string InertLogLine(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return InertLogText(text);
}

}  // namespace norvane
