#pragma once
// A tracker's configuration as an INI-style text, for `norvane-cli device
// read` (printed) and `device write` (applied over what was read):
//
//   [tracker]
//   name = Truck 7
//   ...
//   [gprs]
//   server = 10.0.0.1
//
// Keys are unique across sections; section lines only group them. Lines
// starting with "#" or ";" are comments. Values run to the line end, trimmed.
//
// Thread contract: pure functions, any thread.
#include <optional>
#include <string>
#include <string_view>

#include "device/device_configuration.h"

namespace norvane::device {

std::string Kv220ConfigText(const Kv220Configuration& config);
std::string Kv310ConfigText(const Kv310Configuration& config);

// Applies every "key = value" line of `text`; keys not given keep their
// values. Returns the first problem ("line 3: unknown key \"colour\"") and
// leaves `config` unchanged then.
std::optional<std::string> ApplyKv220ConfigText(std::string_view text, Kv220Configuration& config);
std::optional<std::string> ApplyKv310ConfigText(std::string_view text, Kv310Configuration& config);

}  // namespace norvane::device
