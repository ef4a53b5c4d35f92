#pragma once
// The "Send Command via Skype" dialog as a plain model the desktop binds to:
// every registered tracker, the return modes its model offers, the interval
// list, the number of reports and the user-defined interval.
//
// Thread contract: main window's thread only (like the dialog it backs).
#include <string>
#include <string_view>
#include <vector>

#include "operator_models/command_context.h"
#include "operator_models/command_target.h"

namespace norvane::commands {

class SendCommandDialogModel {
 public:
  // `trackers` in tracker-list order; `openedFor` (a tracker name) is selected when given.
  SendCommandDialogModel(std::vector<CommandTarget> trackers, CentreSettings centre, std::string_view openedFor = {});

  std::vector<std::string> TrackerNames() const;
  int SelectedTracker() const { return selectedTracker_; }
  // Rebuilds the return-mode list for the tracker's model and selects its first entry.
  void SelectTracker(int index);

  const std::vector<std::string>& ReturnModes() const { return returnModes_; }
  int SelectedReturnMode() const { return selectedReturnMode_; }
  void SelectReturnMode(int index) { selectedReturnMode_ = index; }

  int intervalIndex = 0;        // index into kIntervalListTexts
  int reportCount = 0;          // 0..1000
  int userDefinedSeconds = 60;  // 5..86400

  // The command of the chosen tracker and mode; nothing when no tracker is chosen.
  SmsCommandResult Send() const;

 private:
  std::vector<CommandTarget> trackers_;
  CentreSettings centre_;
  int selectedTracker_ = -1;
  std::vector<std::string> returnModes_;
  int selectedReturnMode_ = -1;
};

}  // namespace norvane::commands
