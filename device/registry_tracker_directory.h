#pragma once
// The USB setup's view of the tracker registry, over the store's
// TrackerRegistry and the users table.
//
// Thread contract: as TrackerRegistry (any thread).
#include "device/tracker_directory.h"
#include "store/connection_pool.h"
#include "store/tracker_registry.h"

namespace norvane::device {

// Icons are numbered 0 to 9; a new tracker takes the next one in turn.
inline constexpr int32_t kIconCount = 10;

class RegistryTrackerDirectory final : public TrackerDirectory {
 public:
  RegistryTrackerDirectory(TrackerRegistry& registry, ConnectionPool& pool) : registry_(registry), pool_(pool) {}

  std::optional<TrackerRecord> FindByImei(const std::string& imei) override;
  // A registered IMEI is edited in place (its icon kept); a new one is added
  // with the icon of its position. Rows of that IMEI that the list does not
  // hold are deleted first, so the table never holds the IMEI twice.
  RegistryOutcome Register(const TrackerRecord& tracker) override;

 private:
  TrackerRegistry& registry_;
  ConnectionPool& pool_;
};

}  // namespace norvane::device
