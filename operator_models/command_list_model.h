#pragma once
// The stored GPRS commands as the operator's list shows them: one row of texts
// per command, newest first as read, and whether the operator may still cancel
// it (only a command nobody has sent yet).
//
// Thread contract: none of its own; one thread at a time (the dialog's).
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/command_table.h"
#include "store/tracker_record.h"

namespace norvane::commands {

inline constexpr std::array<const char*, 8> kCommandListHeading = {"Id",     "Tracker", "Command", "State",
                                                                   "Origin", "Created", "Sent",    "Expires"};
using CommandRowTexts = std::array<std::string, kCommandListHeading.size()>;

// IMEI -> tracker name, for the trackers registered now.
std::map<std::string, std::string> TrackerNamesByImei(const std::vector<TrackerRow>& trackers);

class CommandListModel {
 public:
  // A command of a tracker missing from `namesByImei` is listed under its IMEI.
  CommandListModel(std::vector<StoredCommand> commands, const std::map<std::string, std::string>& namesByImei);

  size_t RowCount() const { return rows_.size(); }
  const CommandRowTexts& RowTexts(size_t row) const { return rows_.at(row); }
  int64_t IdAt(size_t row) const { return commands_.at(row).id; }
  bool CanCancel(size_t row) const { return commands_.at(row).state == CommandState::kQueued; }
  // The row that lists command `id`, if listed: a refresh keeps the operator's choice when rows move.
  std::optional<size_t> RowOf(int64_t id) const;

 private:
  std::vector<StoredCommand> commands_;
  std::vector<CommandRowTexts> rows_;
};

}  // namespace norvane::commands
