/*
 * Enters a configured tracker in the registry: an IMEI in the snapshot is edited, any other is
 * added after its leftover users rows are deleted.
 */
#include "device/registry_tracker_directory.h"

#include "store/cg_odbc_ex.h"
#include "store/users_table.h"

namespace norvane::device {

std::optional<TrackerRecord> RegistryTrackerDirectory::FindByImei(const std::string& imei) {
  return registry_.FindByImei(imei);
}

RegistryOutcome RegistryTrackerDirectory::Register(const TrackerRecord& tracker) {
  try {
    const std::vector<TrackerRecord> listed = registry_.Snapshot();
    for (size_t i = 0; i < listed.size(); ++i) {
      if (listed[i].imei != tracker.imei) continue;
      TrackerRecord changed = tracker;
      changed.icon = listed[i].icon;
      return registry_.Edit(listed[i].imei, changed);
    }
    {
      // The inner block ends the connection's use before registry_.Add runs.
      PooledConnection connection = pool_.Acquire();
      DeleteUserByImei(*connection, tracker.imei);
    }
    TrackerRecord added = tracker;
    // With 12 trackers listed, the new one gets icon 12 % 10 = 2.
    added.icon = static_cast<int32_t>(listed.size() % kIconCount);
    return registry_.Add(added);
  } catch (const CGOdbcEx& error) {
    return {false, error.what()};
  }
}

}  // namespace norvane::device
