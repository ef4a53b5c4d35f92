#pragma once
// The tracker registry as the USB setup sees it: look a tracker up by IMEI,
// and enter a configured tracker (replacing an earlier entry of that IMEI).
//
// Thread contract: called on the setup's thread; implementations guard
// whatever they share.
#include <optional>
#include <string>

#include "store/tracker_record.h"
#include "store/tracker_registry.h"

namespace norvane::device {

class TrackerDirectory {
 public:
  virtual ~TrackerDirectory() = default;
  virtual std::optional<TrackerRecord> FindByImei(const std::string& imei) = 0;
  // Enters `tracker`: an IMEI already registered keeps its icon and is
  // replaced; a new one gets the next icon. Database failures come back as
  // the outcome's message.
  virtual RegistryOutcome Register(const TrackerRecord& tracker) = 0;
};

}  // namespace norvane::device
