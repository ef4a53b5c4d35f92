/*
 * Narrows the trackers to those with a link and turns the operator's choices into a dispatch,
 * without sending anything itself. OpenProblem() applies the same link test as the constructor, so
 * a list that passes it gives at least one entry to choose. The selected index counts within the
 * filtered list, not within the caller's list.
 */
#include "operator_models/gprs_command_dialog_model.h"

#include <algorithm>

#include "protocol/commands/command_builder.h"
#include "protocol/commands/gprs_command_texts.h"
#include "protocol/commands/number_range.h"

namespace norvane::commands {
namespace {

bool IsConnected(const CommandTarget& target) { return IsLinked(target.linkState); }

}  // namespace

std::string GprsCommandDialogModel::OpenProblem(const std::vector<CommandTarget>& trackers) {
  return std::any_of(trackers.begin(), trackers.end(), IsConnected) ? std::string() : kNoConnectedTrackerMessage;
}

GprsCommandDialogModel::GprsCommandDialogModel(const std::vector<CommandTarget>& trackers, std::string_view openedFor) {
  std::copy_if(trackers.begin(), trackers.end(), std::back_inserter(connected_), IsConnected);
  for (size_t i = 0; i < connected_.size(); ++i) {
    // The first linked tracker of that name wins; with no match the selection stays at -1.
    if (!openedFor.empty() && connected_[i].name == openedFor) {
      selectedTracker = static_cast<int>(i);
      break;
    }
  }
}

std::vector<std::string> GprsCommandDialogModel::TrackerNames() const {
  std::vector<std::string> names;
  for (const CommandTarget& target : connected_) names.push_back(target.name);
  return names;
}

GprsCommandResult GprsCommandDialogModel::Ok() const {
  std::string problem = RangeProblem(intervalSeconds, kIntervalSecondsRange);
  // Zero has to bypass the range check, since it stands for the setting and is not a lifetime.
  if (problem.empty() && ttlSeconds != 0) problem = RangeProblem(ttlSeconds, kCommandTtlSecondsRange);
  if (!problem.empty()) return {std::move(problem), std::nullopt};
  // The selections are public fields that anyone can set, so both are checked before one is used
  // as an index.
  const bool trackerChosen = selectedTracker >= 0 && selectedTracker < static_cast<int>(connected_.size());
  const bool modeChosen = selectedMode >= 0 && selectedMode < static_cast<int>(kGprsReportModeTexts.size());
  if (!trackerChosen || !modeChosen) return {kSelectTrackerOrModeMessage, std::nullopt};
  const CommandTarget& target = connected_[static_cast<size_t>(selectedTracker)];
  // A tracker without an IMEI yields neither a message nor a dispatch.
  if (target.imei.empty()) return {};
  try {
    // Only kGprsStopConnection asks for two sends; the other modes go once. The result carries
    // just the count, so the pause between sends is up to whoever delivers it.
    GprsDispatch dispatch{target.imei, GprsCommandText(selectedMode, target.imei, intervalSeconds), selectedMode,
                          selectedMode == kGprsStopConnection ? kStopRepeatCount : 1, ttlSeconds};
    return {{}, std::move(dispatch)};
  } catch (const CommandTextError& error) {
    return {error.what(), std::nullopt};
  }
}

}  // namespace norvane::commands
