/*
 * Checks the fields of the reporting dialogs and hands them to the text builders. Check has to
 * pass before BuildText, an order PrepareSetupCommand keeps and the report mode's table lookup
 * relies on. For the report mode, one switch over the mode decides whether format, interval and
 * count are checked.
 */
#include "operator_models/setup_report_dialogs.h"

#include "operator_models/command_numbers.h"
#include "protocol/commands/number_range.h"

namespace norvane::commands {

std::string ReturnNumberDialogModel::Title(std::string_view trackerName) const {
  return FormatTitle("Default report number setup :  %s", trackerName);
}

std::string ReturnNumberDialogModel::Check() const {
  if (enableIndex < 0 || enableIndex >= static_cast<int>(kEnableTexts.size())) return RangeMessage({0, 1});
  // A disabled return number may be short or empty; an enabled one needs at least 10 characters.
  if (enableIndex == 1 && defaultNumber.size() < kMinNumberLength) return kIncorrectPhoneNumberMessage;
  return {};
}

std::string ReturnNumberDialogModel::BuildText(const CommandTarget& target, const CentreSettings& centre) const {
  return ReturnNumberText(target.imei, enableIndex, defaultNumber, CentreNumber(centre.telPrefix, centre.telNumber));
}

void ReturnNumberDialogModel::AfterSend(const CommandTarget& target, ReturnNumberRecordSaver& saver) const {
  // The index doubles as the stored flag, 0 or 1, and the number is saved even when it is
  // disabled.
  saver.SaveReturnNumber(target.imei, enableIndex, defaultNumber);
}

std::string FixingTimeDialogModel::Title(std::string_view trackerName) const {
  return FormatTitle("Maximun GPS fixing time :  %s", trackerName);
}

std::string FixingTimeDialogModel::Check() const {
  // Exactly 3 minutes passes, and no upper limit is set here.
  return minutes < kMinMinutes ? kFixingTimeTooShortMessage : std::string();
}

std::string FixingTimeDialogModel::BuildText(const CommandTarget& target, const CentreSettings& centre) const {
  return FixingTimeText(target.imei, minutes, SetupReplyTo(target, centre));
}

ReportModeFieldStates ReportModeDialogModel::EnabledFields() const {
  switch (modeIndex) {
    case 0: return {.reportFormat = true, .defaultNumber = true};
    case 1: return {.reportFormat = true, .defaultNumber = true, .interval = true, .reportCount = true};
    case 2:
    case 3: return {.defaultNumber = true};
    case 4: return {.defaultNumber = true, .interval = true};
    // An index outside the table enables nothing, so this may be called before Check has passed.
    default: return {};
  }
}

std::string ReportModeDialogModel::Title(std::string_view trackerName) const {
  return FormatTitle("Report mod setup : %s", trackerName);
}

std::string ReportModeDialogModel::Check() const {
  // Has to come first, since the mode selects the later checks; the 4 is the last index of the
  // five kModeTexts.
  if (modeIndex < 0 || modeIndex >= static_cast<int>(kModeTexts.size())) return RangeMessage({0, 4});
  const ReportModeFieldStates used = EnabledFields();
  if (used.reportFormat && (formatIndex < 0 || formatIndex > 1)) return RangeMessage({0, 1});
  if (used.interval && !kIntervalSecondsRange.Contains(intervalSeconds)) return RangeMessage(kIntervalSecondsRange);
  if (used.reportCount && !kReportCountRange.Contains(reportCount)) return RangeMessage(kReportCountRange);
  // Mode 3 also uses the default number but may leave it empty, because only modes 0 to 2 need 9
  // characters.
  if (modeIndex < kSmsModeCount && defaultNumber.size() < kMinSmsNumberLength) return kIncorrectPhoneNumberMessage;
  return {};
}

std::string ReportModeDialogModel::BuildText(const CommandTarget& target, const CentreSettings& centre) const {
  DefaultReportFields fields;
  // For an index Check refuses, at() throws std::out_of_range, which PrepareSetupCommand does not
  // catch.
  fields.modeCode = kModeCodes.at(static_cast<size_t>(modeIndex));
  fields.intervalSeconds = intervalSeconds;
  fields.reportCount = reportCount;
  fields.reportFormat = formatIndex;
  fields.defaultNumber = defaultNumber;
  fields.replyTo = SetupReplyTo(target, centre);
  return DefaultReportModeText(target.imei, fields);
}

}  // namespace norvane::commands
