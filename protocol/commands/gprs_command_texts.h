#pragma once
// The "$" commands that travel on a tracker's GPRS connection, by report mode
// of the "Send Command Via GPRS" dialog.
//
// Thread contract: pure functions; they throw CommandTextError for an IMEI
// that would break the command grammar.
#include <string>
#include <string_view>
#include <variant>

namespace norvane::commands {

enum GprsReportMode : int {
  kGprsImmediateReport = 0,   // "$0,IMEI!"
  kGprsPeriodReport = 1,      // "$1,IMEI,SECONDS!"
  kGprsStopConnection = 2,    // "$2,IMEI!"
  kGprsStopAndPeriod = 3,     // "$3,IMEI,SECONDS!"
};
inline constexpr int kGprsReportModeCount = 4;

// `intervalSeconds` is used by modes 1 and 3 only. Throws std::invalid_argument for another mode.
std::string GprsCommandText(int mode, std::string_view imei, int intervalSeconds = 0);

// "Disconnect tracker": the stop-connection text, sent without a line feed even to a KV-310.
inline std::string StopConnectionText(std::string_view imei) { return GprsCommandText(kGprsStopConnection, imei); }

// A "$" command read back from text someone typed (norvane-cli commands send).
struct GprsCommand {
  int mode = kGprsImmediateReport;
  std::string imei;
  int intervalSeconds = 0;  // modes 1 and 3
};
// The command, or a one-line reason why `text` is not one: "$0,IMEI!",
// "$1,IMEI,SECONDS!", "$2,IMEI!" or "$3,IMEI,SECONDS!" with SECONDS 5 to 86400.
std::variant<GprsCommand, std::string> ParseGprsCommand(std::string_view text);

}  // namespace norvane::commands
