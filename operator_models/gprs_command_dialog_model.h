#pragma once
// The "Send Command Via GPRS" dialog as a plain model the desktop binds to:
// the connected trackers, the four report modes, the interval and the OK checks.
//
// Thread contract: main window's thread only (like the dialog it backs).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "operator_models/command_context.h"
#include "operator_models/command_target.h"

namespace norvane::commands {

inline constexpr const char* kNoConnectedTrackerMessage = "No connected tracker";
inline constexpr const char* kSelectTrackerOrModeMessage = "Please select tracker name or report mode";
// "Stop connection" goes out twice this far apart, so a tracker that missed the first still stops.
inline constexpr int kStopRepeatPauseMs = 1000;
inline constexpr int kStopRepeatCount = 2;

inline constexpr std::array<const char*, 4> kGprsReportModeTexts = {
    "GPRS Immediate report", "GPRS Period report", "Stop connection", "Stop connection and set period report"};

// One "$" command handed to GPRS command delivery `sendCount` times.
struct GprsDispatch {
  std::string imei;
  std::string text;
  int mode = 0;
  int sendCount = 1;
  int ttlSeconds = 0;  // until an unsent command expires; 0: the COMMANDTTL setting
  bool operator==(const GprsDispatch&) const = default;
};

struct GprsCommandResult {
  std::string message;  // shown; the dialog stays open
  std::optional<GprsDispatch> dispatch;
};

class GprsCommandDialogModel {
 public:
  // Empty when the dialog may open, else kNoConnectedTrackerMessage.
  static std::string OpenProblem(const std::vector<CommandTarget>& trackers);

  // `trackers` in tracker-list order; only those with a link state other than
  // 0 are offered. `openedFor` (a tracker name) is selected when offered.
  explicit GprsCommandDialogModel(const std::vector<CommandTarget>& trackers, std::string_view openedFor = {});

  std::vector<std::string> TrackerNames() const;
  int selectedTracker = -1;  // index into TrackerNames(), -1 none
  int selectedMode = -1;     // index into kGprsReportModeTexts, -1 none
  int intervalSeconds = 60;  // 5..86400
  int ttlSeconds = 0;        // kCommandTtlSecondsRange; 0: the COMMANDTTL setting

  GprsCommandResult Ok() const;

 private:
  std::vector<CommandTarget> connected_;
};


}  // namespace norvane::commands
