/*
 * Reads the tracker's record, changes its two return-number fields and hands the whole record back
 * to the registry, so the other fields keep the values just read.
 */
#include "operator_models/registry_return_number_saver.h"

#include <optional>

namespace norvane::commands {

void RegistryReturnNumberSaver::SaveReturnNumber(const std::string& imei, int enableDefault,
                                                 const std::string& defaultNumber) {
  // Cleared first, so that an earlier refusal is not taken for this save's result.
  lastMessage_.clear();
  std::optional<TrackerRecord> changed = registry_.FindByImei(imei);
  if (!changed) return;
  changed->enableDefault = enableDefault;
  changed->defaultNumber = defaultNumber;
  const RegistryOutcome outcome = registry_.Edit(imei, *changed);
  if (!outcome.ok) lastMessage_ = outcome.message;
}

}  // namespace norvane::commands
