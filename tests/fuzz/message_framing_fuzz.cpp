// Fuzzing of message framing: whatever the bytes and however they are split
// over receives, nothing is lost or invented, every message ends at its first
// terminator, and the buffered rest never exceeds the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gprs/message_framing.h"

namespace {
constexpr size_t kCapacity = 1024;

void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the receive size, the rest is the stream.
  const size_t step = 1 + data[0] % 64;
  const std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string buffered;
  std::string delivered;
  size_t fed = 0;
  while (fed < stream.size()) {
    const size_t take = std::min(step, std::min(stream.size() - fed, kCapacity - buffered.size()));
    buffered.append(stream, fed, take);
    fed += take;
    const norvane::gprs::FramingResult result = norvane::gprs::CutMessages(buffered, kCapacity);
    for (const auto message : result.messages) {
      Check(!message.empty());
      const size_t end = norvane::gprs::FindMessageEnd(message);
      Check(end == message.size());
      delivered.append(message);
    }
    buffered.erase(0, result.consumed);
    if (result.tooMuchData) {
      Check(buffered.size() >= kCapacity - 1);
      delivered.append(buffered);  // refused, but accounted for
      buffered.clear();
    }
    Check(buffered.size() < kCapacity);
  }
  Check(delivered + buffered == stream.substr(0, fed));
  return 0;
}
