/*
 * Builds the display rows once, in the constructor, from the stored commands and a map of tracker
 * names. Row n of the texts and entry n of the stored commands describe the same command, and the
 * lookups by row or id depend on that shared index.
 */
#include "operator_models/command_list_model.h"

#include <utility>

#include "store/database_status.h"

namespace norvane::commands {

std::map<std::string, std::string> TrackerNamesByImei(const std::vector<TrackerRow>& trackers) {
  std::map<std::string, std::string> names;
  // When two records share an IMEI, the later one's name stays.
  for (const TrackerRow& tracker : trackers) names[tracker.imei] = tracker.name;
  return names;
}

CommandListModel::CommandListModel(std::vector<StoredCommand> commands,
                                   const std::map<std::string, std::string>& namesByImei)
    : commands_(std::move(commands)) {
  rows_.reserve(commands_.size());
  // Walks the member, because the parameter has already been moved from.
  for (const StoredCommand& command : commands_) {
    const auto name = namesByImei.find(command.imei);
    // A tracker registered with an empty name falls back to its IMEI too.
    const bool named = name != namesByImei.end() && !name->second.empty();
    rows_.push_back({std::to_string(command.id), named ? name->second : command.imei, command.text,
                     CommandStateText(command.state), command.origin, LocalTimeText(command.created),
                     LocalTimeText(command.sent), LocalTimeText(command.expires)});
  }
}

std::optional<size_t> CommandListModel::RowOf(int64_t id) const {
  for (size_t row = 0; row < commands_.size(); ++row)
    if (commands_[row].id == id) return row;
  return std::nullopt;
}

}  // namespace norvane::commands
