/*
 * Builds the "?7" commands, each starting from SetupCommand, which writes the code, the IMEI and
 * the sub-code. The public functions then append their fields in the fixed order of that sub-code
 * and close the text with Finish. Text fields pass through the separator check, so one bad field
 * throws and no partial command is returned; numbers are written without a range check.
 */
#include "protocol/commands/setup_command_texts.h"

#include <stdexcept>

#include "protocol/commands/command_builder.h"

namespace norvane::commands {
namespace {

// Returned by value, so callers can chain on the temporary or keep it in a variable.
CommandBuilder SetupCommand(std::string_view imei, int subCode) {
  CommandBuilder builder("?7");
  builder.Text("IMEI", imei).Number(subCode);
  return builder;
}

// Shared by sub-codes 5 and 6, which differ in the number and in what firstValue means; a change
// of order here alters both.
std::string PowerModeText(std::string_view imei, int subCode, const PowerModeFields& fields) {
  return SetupCommand(imei, subCode)
      .Number(fields.firstValue)
      .Number(fields.intervalSeconds)
      .Number(fields.reportCount)
      .Number(fields.reportFormat)
      .Text("Sensitivity", fields.sensitivity)
      .Text("Return number", fields.returnNumber)
      .Text("Reply number", fields.replyTo)
      .Finish();
}

}  // namespace

std::string ReturnNumberText(std::string_view imei, int enable, std::string_view defaultNumber,
                             std::string_view centreNumber) {
  return SetupCommand(imei, 1)
      .Number(enable)
      .Text("Default return phone number", defaultNumber)
      .Text("Centre number", centreNumber)
      .Finish();
}

std::string FixingTimeText(std::string_view imei, int minutes, std::string_view replyTo) {
  return SetupCommand(imei, 2).Number(minutes).Text("Reply number", replyTo).Finish();
}

std::string DefaultReportModeText(std::string_view imei, const DefaultReportFields& fields) {
  // Kept in a variable because the middle fields depend on the mode.
  CommandBuilder builder = SetupCommand(imei, 3);
  builder.Number(fields.modeCode);
  // Each valid case appends exactly three fields, so the two phone numbers keep their positions.
  // Mode 0 with format 1 gives "?7,IMEI,3,0,,,1,DEFAULT,REPLYTO!", and mode 9 with 60 seconds
  // gives "?7,IMEI,3,9,60,,,DEFAULT,REPLYTO!".
  switch (fields.modeCode) {
    case kDefaultSmsImmediate:
      builder.Literal("").Literal("").Number(fields.reportFormat);
      break;
    case kDefaultSmsPeriod:
      builder.Number(fields.intervalSeconds).Number(fields.reportCount).Number(fields.reportFormat);
      break;
    case kDefaultStopReport:
    case kDefaultGprsImmediate:
      builder.Literal("").Literal("").Literal("");
      break;
    case kDefaultGprsPeriod:
      builder.Number(fields.intervalSeconds).Literal("").Literal("");
      break;
    default:
      throw std::invalid_argument("unknown default report mode");
  }
  return builder.Text("Default return phone number", fields.defaultNumber)
      .Text("Reply number", fields.replyTo)
      .Finish();
}

std::string SosNumbersText(std::string_view imei, std::string_view sos1, std::string_view sos2, std::string_view sos3,
                           std::string_view replyTo) {
  return SetupCommand(imei, 4)
      .Text("SOS 1", sos1)
      .Text("SOS 2", sos2)
      .Text("SOS 3", sos3)
      .Text("Reply number", replyTo)
      .Finish();
}

std::string ParkingModeText(std::string_view imei, const PowerModeFields& fields) {
  return PowerModeText(imei, 5, fields);
}

std::string SleepingModeText(std::string_view imei, const PowerModeFields& fields) {
  return PowerModeText(imei, 6, fields);
}

// Empty settings still take up their place between commas. A password containing ",", "!" or "$"
// is refused like any other text, and the message names the label, not the value.
std::string GprsSettingText(std::string_view imei, const GprsSettingFields& fields, std::string_view replyTo) {
  return SetupCommand(imei, 7)
      .Text("Port", fields.port)
      .Text("APN", fields.apn)
      .Text("User name", fields.userName)
      .Text("User password", fields.password)
      .Text("DNS1", fields.dns1)
      .Text("DNS2", fields.dns2)
      .Text("GPRS Server IP address or Domain name", fields.server)
      .Text("Reply number", replyTo)
      .Finish();
}

}  // namespace norvane::commands
