// UTF-8 repair and character-boundary cuts: the Unicode recommendation of one
// U+FFFD per maximal ill-formed subpart, and cuts counted in characters.
#include "platform/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace norvane {
namespace {

// U+FFFD, the replacement character, as its three UTF-8 bytes.
constexpr const char* kFffd = "\xEF\xBF\xBD";

std::string Fffd(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += kFffd;
  return text;
}

// The number of marks depends on how far a sequence was valid. E2 82 is a good start of a
// three-byte character, so both bytes share one mark. In E0 80 AF the 80 may not follow E0, so
// each of the three bytes gets its own. ED A0 80 and F4 90 80 80 fail at their second byte in the
// same way and give three and four.
TEST(Utf8Text, RepairReplacesEachIllFormedPart) {
  const struct {
    const char* what;
    std::string text;
    std::string repaired;
  } cases[] = {
      {"ASCII and controls", "A\x01\x1B[2J\x7F", "A\x01\x1B[2J\x7F"},
      {"well-formed of every length", "\xC3\xA9\xE6\xB7\xB1\xF0\x9F\x98\x80", "\xC3\xA9\xE6\xB7\xB1\xF0\x9F\x98\x80"},
      {"Latin-1 byte", "caf\xE9!", "caf" + Fffd(1) + "!"},
      {"lone continuation bytes", "\x80\xBF", Fffd(2)},
      {"truncated three-byte at the end", "a\xE2\x82", "a" + Fffd(1)},
      {"truncated three-byte before ASCII", "\xE2\x82Z", Fffd(1) + "Z"},
      {"truncated four-byte before a good one", "\xF0\x9F\x98\xC3\xA9", Fffd(1) + "\xC3\xA9"},
      {"overlong two-byte", "\xC0\xAF", Fffd(2)},
      {"overlong three-byte", "\xE0\x80\xAF", Fffd(3)},
      {"surrogate", "\xED\xA0\x80", Fffd(3)},
      {"above U+10FFFF", "\xF4\x90\x80\x80", Fffd(4)},
      {"bytes that never occur", "\xFE\xFF\xF5", Fffd(3)},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidUtf8(c.text), c.repaired) << c.what;
    // U+FFFD is itself well-formed, so repaired text must pass through unchanged.
    EXPECT_EQ(ValidUtf8(c.repaired), c.repaired) << c.what << ": repair twice changes nothing";
  }
}

// The sample's characters take 1, 2, 3, 4 and 1 bytes, so a limit of 3 gives 6 bytes. A limit
// above the five characters returns the whole text, and 0 returns nothing.
TEST(Utf8Text, PrefixCountsCharactersAndNeverSplitsOne) {
  const std::string mixed = "a\xC3\xA9\xE6\xB7\xB1\xF0\x9F\x98\x80z";  // a é 深 😀 z
  const struct {
    size_t maxCharacters;
    std::string prefix;
  } cases[] = {{0, ""},
               {1, "a"},
               {2, "a\xC3\xA9"},
               {3, "a\xC3\xA9\xE6\xB7\xB1"},
               {4, "a\xC3\xA9\xE6\xB7\xB1\xF0\x9F\x98\x80"},
               {5, mixed},
               {500, mixed}};
  for (const auto& c : cases) EXPECT_EQ(Utf8Prefix(mixed, c.maxCharacters), c.prefix) << c.maxCharacters;
  EXPECT_EQ(Utf8Prefix("", 3), "");
}

// The cut removes one character whatever its length: four bytes after "x", but just the "z" after
// a two-byte letter. Empty text stays empty.
TEST(Utf8Text, WithoutLastCharacterDropsAWholeCharacter) {
  const struct {
    std::string text;
    std::string rest;
  } cases[] = {{"AB", "A"},
               {"A", ""},
               {"", ""},
               {"ok\xC3\xA9", "ok"},
               {"\xE6\xB7\xB1", ""},
               {"x\xF0\x9F\x98\x80", "x"},
               {"\xC3\xA9z", "\xC3\xA9"}};
  for (const auto& c : cases) EXPECT_EQ(Utf8WithoutLastCharacter(c.text), c.rest) << c.text;
}

}  // namespace
}  // namespace norvane
