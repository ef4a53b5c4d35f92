#pragma once
// UTF-8 texts that a database takes: repair of ill-formed bytes, and cuts that
// never split a character.
//
// Bytes from a tracker are not always UTF-8 (a Latin-1 "é" is the single byte
// 0xE9), and PostgreSQL refuses a whole row for one such byte. Lengths here
// are characters (code points), as VARCHAR(n) counts them on PostgreSQL and
// length() on SQLite.
//
// Thread contract: pure functions.
#include <cstddef>
#include <string>
#include <string_view>

namespace norvane {

// U+FFFD, what stands in for a character that cannot be kept.
inline constexpr std::string_view kUtf8ReplacementCharacter = "\xEF\xBF\xBD";

// Bytes of the character starting at `at` when they are well-formed, otherwise
// the negated length of the ill-formed part there (at least one byte).
int Utf8CharacterLength(std::string_view text, size_t at);

// `text` with each ill-formed part (a stray or truncated sequence, an overlong
// form, a surrogate, a code point above U+10FFFF) replaced by U+FFFD, one per
// maximal subpart as Unicode recommends; well-formed text comes back as it is.
std::string ValidUtf8(std::string_view text);

// The longest start of well-formed `text` with at most `maxCharacters` characters.
std::string_view Utf8Prefix(std::string_view text, size_t maxCharacters);

// Well-formed `text` without its last character (empty stays empty).
std::string_view Utf8WithoutLastCharacter(std::string_view text);

}  // namespace norvane
