/*
 * Copies the registry fields that commands use into independent values, keeping the order of the
 * records.
 */
#include "operator_models/command_target.h"

namespace norvane::commands {

CommandTarget CommandTargetOf(const TrackerRecord& record) {
  // The values are matched by position with the members of CommandTarget; swapping two
  // neighbouring strings would still compile.
  return {record.imei,          record.name,        record.prefix,   record.phone, record.enableDefault,
          record.defaultNumber, record.trackerType, record.link.state};
}

std::vector<CommandTarget> CommandTargetsOf(const std::vector<TrackerRecord>& records) {
  std::vector<CommandTarget> targets;
  targets.reserve(records.size());
  for (const TrackerRecord& record : records) targets.push_back(CommandTargetOf(record));
  return targets;
}

}  // namespace norvane::commands
