#include "gprs/message_framing.h"

namespace norvane::gprs {

size_t FindMessageEnd(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '!') return i + 1;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
  }
  return 0;
}

FramingResult CutMessages(std::string_view buffered, size_t capacity) {
  FramingResult result;
  for (;;) {
    const std::string_view rest = buffered.substr(result.consumed);
    if (rest.size() < kMinimumMessageBytes) break;
    const size_t length = FindMessageEnd(rest);
    if (length == 0) {
      // "At least" rather than "exactly" capacity - 1: a single receive may fill
      // the whole buffer, and a full buffer could never receive again.
      result.tooMuchData = capacity > 0 && rest.size() >= capacity - 1;
      break;
    }
    result.messages.push_back(rest.substr(0, length));
    result.consumed += length;
  }
  return result;
}

}  // namespace norvane::gprs
