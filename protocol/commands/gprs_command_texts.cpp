#include "protocol/commands/gprs_command_texts.h"

#include <stdexcept>

#include "protocol/commands/command_builder.h"

namespace norvane::commands {

std::string GprsCommandText(int mode, std::string_view imei, int intervalSeconds) {
  if (mode < 0 || mode >= kGprsReportModeCount) throw std::invalid_argument("unknown GPRS report mode");
  CommandBuilder builder("$" + std::to_string(mode));
  builder.Text("IMEI", imei);
  if (mode == kGprsPeriodReport || mode == kGprsStopAndPeriod) builder.Number(intervalSeconds);
  return builder.Finish();
}

}  // namespace norvane::commands
