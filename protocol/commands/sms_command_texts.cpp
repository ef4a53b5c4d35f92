/*
 * Builds the "?" SMS commands: the mode picks the code, the IMEI follows, then the numbers that
 * mode needs, and the return number comes last. ConnectTrackerText takes the same path with a
 * fixed mode.
 */
#include "protocol/commands/sms_command_texts.h"

#include <stdexcept>

#include "protocol/commands/command_builder.h"

namespace norvane::commands {
namespace {

// Indexed by SmsReturnMode, so the order must follow that enum: mode 3 gives "?6", not "?3".
constexpr const char* kCommandCodes[kSmsReturnModeCount] = {"?0", "?1", "?2", "?6", "?8", "?9"};

}  // namespace

std::string SmsCommandText(int mode, std::string_view imei, const SmsReportFields& fields) {
  if (mode < 0 || mode >= kSmsReturnModeCount) throw std::invalid_argument("unknown SMS return mode");
  CommandBuilder builder(kCommandCodes[mode]);
  builder.Text("IMEI", imei);
  switch (mode) {
    case kSmsImmediateReport:
      builder.Number(fields.formatDigit);
      break;
    case kSmsPeriodReport:
      // The numbers carry no labels, so their order is what tells them apart.
      builder.Number(fields.intervalSeconds).Number(fields.reportCount).Number(fields.formatDigit);
      break;
    case kSmsGprsPeriod:
      builder.Number(fields.intervalSeconds);
      break;
    // Modes 2, 3 and 4 carry no numbers.
    default:
      break;
  }
  return builder.Text("Return number", fields.replyTo).Finish();
}

std::string ConnectTrackerText(std::string_view imei, std::string_view replyTo) {
  return SmsCommandText(kSmsGprsImmediate, imei, SmsReportFields{.replyTo = std::string(replyTo)});
}

}  // namespace norvane::commands
