/*
 * Walks UTF-8 text byte by byte, to repair it or to cut it between characters. ValidUtf8 steps
 * through arbitrary bytes by the signed length that Utf8CharacterLength returns. The two cutting
 * functions look just for continuation bytes, so they need well-formed input, and they return
 * views into the caller's buffer.
 */
#include "platform/utf8_text.h"

#include <cstdint>

namespace norvane {
namespace {

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// Ranges from the table of well-formed byte sequences in RFC 3629.
int Utf8CharacterLength(std::string_view text, size_t at) {
  // Unchecked read: the caller must pass `at` below text.size(), since the lead byte is read
  // before any bounds test.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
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
    return -1;
  }
  // Counts the lead byte and the continuations that fit. E2 82 41 stops at 41 with good = 2 and
  // gives -2, so 41 is read again as a character of its own.
  size_t good = 1;
  while (good < length && at + good < text.size()) {
    const uint8_t next = byte(good);
    const bool inRange = good == 1 ? next >= secondLow && next <= secondHigh : IsContinuation(next);
    if (!inRange) break;
    ++good;
  }
  return good == length ? static_cast<int>(length) : -static_cast<int>(good);
}

std::string ValidUtf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const int length = Utf8CharacterLength(text, at);
    if (length > 0) {
      valid.append(text.substr(at, static_cast<size_t>(length)));
      at += static_cast<size_t>(length);
    } else {
      valid.append(kUtf8ReplacementCharacter);
      // The negated length is at least 1, so the loop moves on even over a stray byte.
      at += static_cast<size_t>(-length);
    }
  }
  return valid;
}

std::string_view Utf8Prefix(std::string_view text, size_t maxCharacters) {
  size_t characters = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (IsContinuation(static_cast<uint8_t>(text[at]))) continue;
    // Tested at a lead byte, so the cut falls after the whole previous character: "aéb" with a
    // limit of 2 is cut at byte 3.
    if (characters == maxCharacters) return text.substr(0, at);
    ++characters;
  }
  return text;
}

std::string_view Utf8WithoutLastCharacter(std::string_view text) {
  if (text.empty()) return text;
  size_t last = text.size() - 1;
  while (last > 0 && IsContinuation(static_cast<uint8_t>(text[last]))) --last;
  return text.substr(0, last);
}

}  // namespace norvane
