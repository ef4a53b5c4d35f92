#pragma once
// The entries of a tracker's context menu, which depend on its model and link state.
//
// Thread contract: pure functions.
#include <string>
#include <vector>

#include "protocol/link_state.h"

namespace norvane::commands {

inline constexpr const char* kSetupTrackerGroup = "Setup Tracker(Skype)";

// The top-level entries in order; a KV-310 also gets the kSetupTrackerGroup submenu.
std::vector<std::string> TrackerMenuEntries(int trackerType, LinkState linkState);

// The entries of the "Setup Tracker(Skype)" submenu (KV-310 only, else empty).
std::vector<std::string> SetupTrackerEntries(int trackerType);

}  // namespace norvane::commands
