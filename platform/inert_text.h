#pragma once
// Makes untrusted text (tracker lines from the wire, texts built from them)
// safe to put on one log line or in a log view: it can neither start a line of
// its own nor send terminal control sequences.
//
// The form, chosen to stay readable and to need no decoding to read:
//   - CR, LF and TAB become the two characters \r, \n and \t;
//   - every other byte that is not printable text becomes \xNN (two upper-case
//     hex digits): C0 controls (ESC is \x1B), DEL, each byte of a C1 control
//     (U+0085 is \xC2\x85), each byte of the Unicode line and paragraph
//     separators U+2028/U+2029 (a Qt text view breaks lines there), and every
//     byte that is not part of a well-formed UTF-8 sequence (stray or truncated
//     sequences, overlong forms, surrogates, code points above U+10FFFF);
//   - all else, printable ASCII and valid UTF-8 ("°", "深圳"), is kept as is.
// A backslash is kept too, so an escaped text passes unchanged a second time
// (several layers may escape the same line); the escapes are for reading, not
// for decoding back.
//
// Thread contract: pure function.
#include <string>
#include <string_view>

namespace norvane {

std::string InertLogText(std::string_view text);

// One log line from `text`: its own terminator (the CR LF a tracker line ends
// with, any trailing CRs and LFs) dropped, so that a normal line shows no
// "\r\n", and the rest made inert as above.
std::string InertLogLine(std::string_view text);

}  // namespace norvane
