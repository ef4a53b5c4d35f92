#include "platform/inert_text.h"

#include <cstdint>

#include "platform/utf8_text.h"

namespace norvane {
namespace {

// Length of the well-formed UTF-8 sequence of two or more bytes starting at
// `at`, or 0 when there is none.
size_t MultiByteLength(std::string_view text, size_t at) {
  const int length = Utf8CharacterLength(text, at);
  return length >= 2 ? static_cast<size_t>(length) : 0;
}

// C1 controls (U+0080..U+009F) and the line/paragraph separators U+2028/U+2029.
bool BreaksOrControls(std::string_view sequence) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(sequence[i]); };
  if (sequence.size() == 2) return byte(0) == 0xC2 && byte(1) <= 0x9F;
  return sequence.size() == 3 && byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9);
}

bool IsPrintableAscii(char c) {
  const auto byte = static_cast<uint8_t>(c);
  return byte >= 0x20 && byte < 0x7F;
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
    if (IsPrintableAscii(c)) {
      // The whole run at once: every line of the message log is mostly one.
      size_t end = at + 1;
      while (end < text.size() && IsPrintableAscii(text[end])) ++end;
      out.append(text, at, end - at);
      at = end;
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
