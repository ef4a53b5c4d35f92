/*
 * Supplies the titles, a range check and the command texts of three device setup dialogs. Each
 * BuildText() passes the IMEI, the dialog's fields and the number from SetupReplyTo() to a text
 * function, which determines the layout of the command.
 */
#include "operator_models/setup_device_dialogs.h"

namespace norvane::commands {

std::string SosNumberDialogModel::Title(std::string_view trackerName) const {
  return FormatTitle("SOS number setup : %s", trackerName);
}

std::string SosNumberDialogModel::BuildText(const CommandTarget& target, const CentreSettings& centre) const {
  return SosNumbersText(target.imei, sos1, sos2, sos3, SetupReplyTo(target, centre));
}

std::string PowerModeDialogModel::Title(std::string_view trackerName) const {
  // Any kind other than kParking is titled as sleeping mode, matching the choice in BuildText().
  return FormatTitle(kind_ == kParking ? "Parking mode setting(KV-310) : %s" : "Sleeping mode setting(KV-310) : %s",
                     trackerName);
}

std::string PowerModeDialogModel::Check() const {
  // The three values share one range, so the message is the same whichever fails.
  for (int value : {firstValue, intervalSeconds, reportCount}) {
    if (!kNonNegativeRange.Contains(value)) return RangeMessage(kNonNegativeRange);
  }
  return {};
}

std::string PowerModeDialogModel::BuildText(const CommandTarget& target, const CentreSettings& centre) const {
  PowerModeFields values;
  values.firstValue = firstValue;
  values.intervalSeconds = intervalSeconds;
  values.reportCount = reportCount;
  // The format comes from the centre settings, not from a field of this dialog.
  values.reportFormat = centre.reportFormat;
  values.sensitivity = sensitivity;
  values.returnNumber = returnNumber;
  // Kept apart from returnNumber above, which is what the operator entered in the dialog.
  values.replyTo = SetupReplyTo(target, centre);
  // Both kinds fill the same structure, so a new field has to suit both text functions.
  return kind_ == kParking ? ParkingModeText(target.imei, values) : SleepingModeText(target.imei, values);
}

std::string GprsSettingDialogModel::Title(std::string_view trackerName) const {
  return FormatTitle("GPRS setting(KV-310) : %s", trackerName);
}

std::string GprsSettingDialogModel::BuildText(const CommandTarget& target, const CentreSettings& centre) const {
  return GprsSettingText(target.imei, fields, SetupReplyTo(target, centre));
}

}  // namespace norvane::commands
