/*
 * Writes and reads the "$" commands. Both directions take the same modes and give an interval to
 * modes 1 and 3, but the parser is stricter: it also demands a digits-only IMEI and an interval
 * within range, while the writer refuses just separators in the IMEI and takes the interval as
 * given.
 */
#include "protocol/commands/gprs_command_texts.h"

#include <stdexcept>
#include <vector>

#include "protocol/commands/command_builder.h"
#include "protocol/commands/number_range.h"

namespace norvane::commands {

std::string GprsCommandText(int mode, std::string_view imei, int intervalSeconds) {
  if (mode < 0 || mode >= kGprsReportModeCount) throw std::invalid_argument("unknown GPRS report mode");
  CommandBuilder builder("$" + std::to_string(mode));
  builder.Text("IMEI", imei);
  if (mode == kGprsPeriodReport || mode == kGprsStopAndPeriod) builder.Number(intervalSeconds);
  return builder.Finish();
}

namespace {

constexpr const char* kGrammar = "a GPRS command is $0,IMEI! $1,IMEI,SECONDS! $2,IMEI! or $3,IMEI,SECONDS!";

bool AllDigits(std::string_view text) { return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos; }

}  // namespace

std::variant<GprsCommand, std::string> ParseGprsCommand(std::string_view text) {
  // The size test comes first because a lone "$" or "!" has no body to cut out.
  if (text.size() < 2 || text.front() != '$' || text.back() != '!') return std::string(kGrammar);
  const std::string_view body = text.substr(1, text.size() - 2);
  // A second "$" or "!" inside would mean two commands in one text, such as "$0,1!$2,1!".
  if (body.find_first_of("$!") != std::string_view::npos) return std::string(kGrammar);
  std::vector<std::string> fields;
  size_t start = 0;
  // Empty fields are kept, so "$0,!" gives "0" and "", and the empty IMEI is refused below.
  for (size_t comma = body.find(','); ; comma = body.find(',', start)) {
    fields.emplace_back(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (fields[0].size() != 1 || fields[0][0] < '0' || fields[0][0] >= '0' + kGprsReportModeCount) {
    return std::string(kGrammar);
  }
  GprsCommand command;
  command.mode = fields[0][0] - '0';
  const bool hasInterval = command.mode == kGprsPeriodReport || command.mode == kGprsStopAndPeriod;
  // Checked before fields[1] and fields[2] are read, so those accesses stay within the vector.
  if (fields.size() != (hasInterval ? 3u : 2u)) return std::string(kGrammar);
  if (!AllDigits(fields[1])) return "the IMEI in a GPRS command is digits only";
  command.imei = fields[1];
  if (hasInterval) {
    // The limit of six digits is tested before std::stoll, which would throw on a number too long
    // for it. Leading zeros pass: "000060" is 60.
    if (!AllDigits(fields[2]) || fields[2].size() > 6 || !kIntervalSecondsRange.Contains(std::stoll(fields[2]))) {
      return "the report interval of a GPRS command is " + std::to_string(kIntervalSecondsRange.min) + " to " +
             std::to_string(kIntervalSecondsRange.max) + " seconds";
    }
    command.intervalSeconds = std::stoi(fields[2]);
  }
  return command;
}

}  // namespace norvane::commands
