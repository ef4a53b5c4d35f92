#pragma once
// Reading the GSM module's replies: SIM state, IMEI and firmware version.
//
// A reply holds the module's echo of the command first, so a text that
// matters is looked for after position 0: a reply that begins with it is not
// taken as an answer.
//
// Thread contract: pure functions, any thread.
#include <optional>
#include <string>
#include <string_view>

namespace norvane::device {

inline constexpr size_t kKv220ImeiMinExclusive = 14;  // a KV-220 IMEI line is longer than this
inline constexpr size_t kKv310ImeiMinChars = 14;      // a KV-310 IMEI line has at least this

enum class SimReply { kReady, kPinRequired, kNeither };

// "READY" or "SIM PIN" found at a position greater than 0 of the trimmed reply.
SimReply SimReplyOf(std::string_view reply);

// The last line (split at "\n") longer than 14 characters once trimmed.
std::optional<std::string> Kv220ImeiOf(std::string_view reply);
// The first line holding any of "123456789", trimmed, when it has at least 14 characters.
std::optional<std::string> Kv310ImeiOf(std::string_view reply);
// The reply from its first "KV-" to the end, trimmed.
std::optional<std::string> FirmwareVersionOf(std::string_view reply);

// `text` without white space at either end.
std::string TrimText(std::string_view text);

}  // namespace norvane::device
