// Untrusted text made inert for log lines: controls and broken UTF-8 become
// visible escapes, printable text stays as it is.
#include "platform/inert_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace norvane {
namespace {

using namespace std::string_view_literals;

// string_view carries its length, so an input can hold a NUL byte; `what` labels the row in
// failure output.
struct Case {
  const char* what;
  std::string_view in;
  std::string_view out;
};

// Expected values are raw strings, so R"(\x1B)" is four visible characters, not an escape byte.
// Split literals such as "\x9B" "2J" stop a hex escape from taking in the digits after it, and the
// sv suffix keeps the text behind the NUL. In "\xE6" "A", E6 opens a three-byte character but A
// cannot continue it, so just E6 is escaped and A stays.
const Case kCases[] = {
    {"empty", "", ""},
    {"tracker report", "$353358017784062,22,1,0,A,24.5,N,121.0,E!", "$353358017784062,22,1,0,A,24.5,N,121.0,E!"},
    {"printable UTF-8", "25\xC2\xB0N \xE6\xB7\xB1\xE5\x9C\xB3 \xF0\x9F\x98\x80 \xC2\xA0", "25\xC2\xB0N \xE6\xB7\xB1\xE5\x9C\xB3 \xF0\x9F\x98\x80 \xC2\xA0"},
    {"backslash kept", R"(C:\x1B\n)", R"(C:\x1B\n)"},
    {"line breaks and tab", "a\r\nb\tc\n", R"(a\r\nb\tc\n)"},
    {"forged line", "$1!\r2026-01-01 00:00:00 Connected", R"($1!\r2026-01-01 00:00:00 Connected)"},
    {"terminal escape", "\x1B[2J\x1B]0;t\x07", R"(\x1B[2J\x1B]0;t\x07)"},
    {"NUL and DEL", "a\0b\x7F"sv, R"(a\x00b\x7F)"},
    {"C1 controls", "\xC2\x80\xC2\x85\xC2\x9B" "2J\xC2\x9F", R"(\xC2\x80\xC2\x85\xC2\x9B2J\xC2\x9F)"},
    {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", R"(a\xE2\x80\xA8b\xE2\x80\xA9)"},
    {"bytes never in UTF-8", "\xFF\xFE\xC0\xC1\xF5", R"(\xFF\xFE\xC0\xC1\xF5)"},
    {"stray continuation", "a\x80" "b", R"(a\x80b)"},
    {"truncated at the end", "a\xE6\xB7", R"(a\xE6\xB7)"},
    {"truncated before ASCII", "\xE6" "A\xF0\x9F\x98" "B", R"(\xE6A\xF0\x9F\x98B)"},
    {"truncated before a control", "\xC2\n", R"(\xC2\n)"},
    {"overlong forms", "\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF", R"(\xC0\xAF\xE0\x80\xAF\xF0\x80\x80\xAF)"},
    {"surrogate", "\xED\xA0\x80", R"(\xED\xA0\x80)"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", R"(\xF4\x90\x80\x80)"},
    {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
};

TEST(InertLogTextTest, EscapesControlsAndBrokenUtf8AndKeepsPrintableText) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string once = InertLogText(c.in);
    EXPECT_EQ(once, c.out);
    // The cast matters where char is signed: a kept byte such as 0xC2 would be negative and fail
    // the >= 0x20 test.
    for (const char byte : once) {
      const auto value = static_cast<unsigned char>(byte);
      EXPECT_TRUE(value >= 0x20 && value != 0x7F) << "raw control byte " << static_cast<int>(value);
    }
    // Several layers may escape the same line; the second pass must change nothing.
    EXPECT_EQ(InertLogText(once), once);
  }
}

// InertLogLine drops the whole run of CR and LF at the end and escapes the rest. "a\rb\nc\r\n"
// loses its last two bytes, while the inner breaks come out as visible \r and \n.
TEST(InertLogTextTest, ALogLineDropsOnlyItsOwnTerminator) {
  const Case cases[] = {
      {"tracker line", "$1,A!\r\n", "$1,A!"},
      {"terminator only", "\r\n\n\r", ""},
      {"breaks inside stay visible", "a\rb\nc\r\n", R"(a\rb\nc)"},
      {"controls before the terminator", "a\x1B\r\n", R"(a\x1B)"},
      {"no terminator", "a\tb", R"(a\tb)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string once = InertLogLine(c.in);
    EXPECT_EQ(once, c.out);
    // A second pass finds no raw line end to drop, and an escape that ends the line, as in the
    // \x1B row, must survive it.
    EXPECT_EQ(InertLogLine(once), once);
  }
}

}  // namespace
}  // namespace norvane
