/*
 * Finds the first record with the IMEI in a snapshot and passes a changed copy to Edit under the
 * same index. An unknown IMEI changes nothing and leaves lastMessage_ empty, just as a successful
 * edit does.
 */
#include "protocol/commands/registry_return_number_saver.h"

namespace norvane::commands {

void RegistryReturnNumberSaver::SaveReturnNumber(const std::string& imei, int enableDefault,
                                                 const std::string& defaultNumber) {
  lastMessage_.clear();
  const std::vector<TrackerRecord> trackers = registry_.Snapshot();
  for (size_t index = 0; index < trackers.size(); ++index) {
    if (trackers[index].imei != imei) continue;
    TrackerRecord changed = trackers[index];
    changed.enableDefault = enableDefault;
    changed.defaultNumber = defaultNumber;
    const RegistryOutcome outcome = registry_.Edit(index, changed);
    if (!outcome.ok) lastMessage_ = outcome.message;
    return;
  }
}

}  // namespace norvane::commands
