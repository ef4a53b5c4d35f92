// libFuzzer target: the decoder must return a report or nothing for any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/decode_tracker_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto report = norvane::DecodeTrackerMessage(text, 8, 1210565109)) {
    // Every decoded report came from a "$...!" frame.
    if (report->longitude.empty() || report->latitude.empty()) __builtin_trap();
  }
  return 0;
}
