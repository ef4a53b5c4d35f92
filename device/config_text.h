#pragma once
// A tracker's configuration as an INI-style text, for `norvane-cli device
// read` (printed), `device write` (applied over what was read) and `device
// diff` (compared with what was read):
//
//   [file]
//   model = kv310
//   format = 1
//   [tracker]
//   name = Truck 7
//   ...
//   [gprs]
//   server = 10.0.0.1
//
// Keys are unique across sections; section lines only group them. Lines
// starting with "#" or ";" are comments. Values run to the line end, trimmed.
// The [file] keys say which model the text is for and in which format; a text
// without them (written by hand, or by an older Norvane) is taken as it is.
//
// Thread contract: pure functions, any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_configuration.h"

namespace norvane::device {

std::string Kv220ConfigText(const Kv220Configuration& config);
std::string Kv310ConfigText(const Kv310Configuration& config);

// Applies every "key = value" line of `text`; keys not given keep their
// values. Returns the first problem ("line 3: unknown key \"colour\"") and
// leaves `config` unchanged then.
std::optional<std::string> ApplyKv220ConfigText(std::string_view text, Kv220Configuration& config);
std::optional<std::string> ApplyKv310ConfigText(std::string_view text, Kv310Configuration& config);

// "this file is for a KV-220, not a KV-310": why a text for `fileModel` is refused for `target`.
std::string OtherModelRefusal(TrackerModel fileModel, TrackerModel target);

// The model a text names in its "model" key, if it names a known one;
// `problem` says what is wrong with a "model" line that names none.
std::optional<TrackerModel> ConfigTextModel(std::string_view text, std::string& problem);

// A key whose value in a text differs from the tracker's.
struct ConfigDifference {
  std::string key;
  std::string fileValue;
  std::string trackerValue;
  bool operator==(const ConfigDifference&) const = default;
};

// The keys that `text`, applied over `tracker`, would change, in the order
// the text is printed in; keys the text does not give are not differences. A text that
// cannot be applied gives its problem in `problem` and no differences.
std::vector<ConfigDifference> DiffKv220ConfigText(std::string_view text, const Kv220Configuration& tracker,
                                                  std::string& problem);
std::vector<ConfigDifference> DiffKv310ConfigText(std::string_view text, const Kv310Configuration& tracker,
                                                  std::string& problem);

}  // namespace norvane::device
