/*
 * Ties a tracker choice to the return modes its model offers and builds the SMS for the chosen
 * pair. SelectTracker() keeps the tracker index, the mode list and the mode index in step, and
 * Send() reads them together with the public number fields. Send() changes nothing, so it can be
 * repeated after a message.
 */
#include "operator_models/send_command_dialog_model.h"

#include "operator_models/command_numbers.h"
#include "operator_models/setup_precondition.h"
#include "protocol/commands/command_builder.h"
#include "protocol/commands/number_range.h"
#include "protocol/commands/report_interval.h"
#include "protocol/commands/sms_command_texts.h"

namespace norvane::commands {
namespace {

// A KV-220-GPRS offers one entry, which stands for mode 4 ("?8").
constexpr int kGprsModelModeOffset = kSmsGprsImmediate;

// An entry's position matters: Send() uses it as the mode number, so inserting or reordering
// entries would change which command goes out.
std::vector<std::string> ReturnModesOf(int trackerType) {
  if (trackerType == kTrackerKv220Gprs) return {"GPRS Immediate report"};
  std::vector<std::string> modes = {"SMS Immediate Report", "SMS Perior Report", "SMS Stop Report"};
  if (IsKv310(trackerType)) modes.insert(modes.end(), {"Voice Monitor", "GPRS Immediate report", "GPRS Period report"});
  return modes;
}

}  // namespace

SendCommandDialogModel::SendCommandDialogModel(std::vector<CommandTarget> trackers, CentreSettings centre,
                                               std::string_view openedFor)
    : trackers_(std::move(trackers)), centre_(std::move(centre)) {
  for (size_t i = 0; i < trackers_.size(); ++i) {
    // The test for an empty name keeps a tracker without a name from being selected when no name
    // was given.
    if (!openedFor.empty() && trackers_[i].name == openedFor) {
      SelectTracker(static_cast<int>(i));
      break;
    }
  }
}

std::vector<std::string> SendCommandDialogModel::TrackerNames() const {
  std::vector<std::string> names;
  for (const CommandTarget& target : trackers_) names.push_back(target.name);
  return names;
}

void SendCommandDialogModel::SelectTracker(int index) {
  // An index out of range clears all three selection members together, so no mode list of an
  // earlier tracker remains.
  if (index < 0 || index >= static_cast<int>(trackers_.size())) {
    selectedTracker_ = -1;
    returnModes_.clear();
    selectedReturnMode_ = -1;
    return;
  }
  selectedTracker_ = index;
  returnModes_ = ReturnModesOf(trackers_[static_cast<size_t>(index)].trackerType);
  selectedReturnMode_ = 0;
}

SmsCommandResult SendCommandDialogModel::Send() const {
  // The numbers are checked before the selection, so a range message appears even when no tracker
  // is chosen. The user-defined interval is checked whatever intervalIndex says.
  for (const std::string& problem :
       {RangeProblem(reportCount, kReportCountRange), RangeProblem(userDefinedSeconds, kIntervalSecondsRange)}) {
    if (!problem.empty()) return {problem, std::nullopt};
  }
  // SelectReturnMode() stores its index unchecked, so the upper bound is tested here.
  if (selectedTracker_ < 0 || selectedReturnMode_ < 0 ||
      selectedReturnMode_ >= static_cast<int>(returnModes_.size())) {
    return {};
  }
  const CommandTarget& target = trackers_[static_cast<size_t>(selectedTracker_)];
  // An incomplete record would give a command without IMEI or an SMS to nowhere.
  if (target.imei.size() != kImeiLength || target.prefix.empty() || target.phone.empty()) {
    return {kIncompleteTrackerMessage, std::nullopt};
  }
  // The single KV-220-GPRS entry has index 0 and becomes 0 + 4 = mode 4; on a KV-310 "GPRS
  // Immediate report" is already at index 4 and needs no offset.
  const int mode = selectedReturnMode_ + (target.trackerType == kTrackerKv220Gprs ? kGprsModelModeOffset : 0);
  // A tracker of type kTrackerKv220Sms gets NMEA even when the settings say TEXT.
  const bool nmea = centre_.reportFormat == 1 || target.trackerType == kTrackerKv220Sms;
  SmsReportFields fields;
  fields.intervalSeconds = IntervalSeconds(intervalIndex, userDefinedSeconds);
  fields.reportCount = reportCount;
  fields.formatDigit = nmea ? 1 : 0;
  // With an empty prefix "0912345" stays whole; with "+886" it becomes "+886912345". The centre
  // number is used only if the tracker's default number is not enabled.
  fields.replyTo = ReplyToNumber(target, CentreNumber(centre_.telPrefix, centre_.telNumber, true));
  try {
    return {{}, SmsCommand{DestinationNumber(target), SmsCommandText(mode, target.imei, fields)}};
  } catch (const CommandTextError& error) {
    return {error.what(), std::nullopt};
  }
}

}  // namespace norvane::commands
