#pragma once
// norvane-cli db status: how big the tracking database has grown, what fills
// it, and what waits in the report journal.
#include <ostream>
#include <string>
#include <vector>

namespace norvane::cli {

// Tracker rows listed without --all.
inline constexpr size_t kStatusTrackersShown = 20;

int RunStatus(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace norvane::cli
