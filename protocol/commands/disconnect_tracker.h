#pragma once
// "Disconnect tracker": what to do with the stop-connection text by the
// tracker's GPRS link state. The plan is applied by whoever owns the tracker
// record's link fields, under the lock that serialises them with the GPRS
// business workers.
//
// Thread contract: pure function.
#include <string>
#include <string_view>

#include "protocol/link_state.h"

namespace norvane::commands {

// The wait marker left in the pending command after a "$2" went out directly.
inline constexpr const char* kStopWaitMarker = "2";

struct DisconnectPlan {
  std::string text;                   // "$2,IMEI!", never with a line feed
  bool sendOnConnection = false;      // write `text` on the tracker's connection if it has one
  bool setPendingCommand = false;     // then store `pendingCommand` ...
  std::string pendingCommand;         // ... the wait marker or the text itself
  bool pendingCloseFlag = false;      // ... and set the pending-close flag
  bool operator==(const DisconnectPlan&) const = default;
};

// An idle link (not offered in the menu) gives a plan that does nothing.
DisconnectPlan PlanDisconnect(std::string_view imei, LinkState linkState);

}  // namespace norvane::commands
