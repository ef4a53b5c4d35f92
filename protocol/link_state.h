#pragma once
// A tracker's GPRS link, as its last reports left it. The kind of report moves
// it; what a command does depends on it ("Disconnect tracker", queueing).
#include <cstdint>

namespace norvane {

enum class LinkState : int32_t {
  kIdle = 0,
  kReporting = 1,        // a report of kind 0 (logon) came
  kPeriodic = 2,         // reports of kind 1 or 2 come
  kAwaitingCommand = 3,  // a report of kind 3: the tracker polls for a command
};

inline bool IsLinked(LinkState state) { return state != LinkState::kIdle; }

}  // namespace norvane
