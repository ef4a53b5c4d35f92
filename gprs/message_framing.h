#pragma once
// Cutting a tracker's byte stream into messages: a message ends at its first "!"
// or at its first CR LF (terminator included), and nothing is cut while fewer
// than three bytes are buffered. A buffer that fills to its capacity less one
// byte (or more) without a terminator is an over-long line.
//
// Thread contract: pure functions, safe on any thread.
#include <cstddef>
#include <string_view>
#include <vector>

namespace norvane::gprs {

inline constexpr size_t kMinimumMessageBytes = 3;
inline constexpr std::string_view kTooMuchDataReply = "-ERR too much data! Go away!\r\n";

// Length of the first message at the start of `bytes`, terminator included; 0 when none ends yet.
size_t FindMessageEnd(std::string_view bytes);

struct FramingResult {
  std::vector<std::string_view> messages;  // views into the input, in order
  size_t consumed = 0;                     // bytes taken by the messages
  bool tooMuchData = false;                // the rest is an over-long line
};

// Every complete message of `buffered` (bytes received and not yet cut), for a
// buffer of `capacity` bytes. The rest, buffered[consumed..], waits for more bytes
// unless tooMuchData is set.
FramingResult CutMessages(std::string_view buffered, size_t capacity);

}  // namespace norvane::gprs
