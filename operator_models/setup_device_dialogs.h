#pragma once
// The setup dialogs of a KV-310's device behaviour: "SOS number setup",
// "Parking mode setting(KV-310)", "Sleeping mode setting(KV-310)" and
// "GPRS Setting(KV310)". They accept their fields as entered; numbers only
// have to be non-negative, since a "-" would not be a value to the tracker.
//
// Thread contract: main window's thread only.
#include <string>

#include "operator_models/setup_dialog_model.h"
#include "protocol/commands/number_range.h"
#include "protocol/commands/setup_command_texts.h"

namespace norvane::commands {

inline constexpr NumberRange kNonNegativeRange{0, 2147483647};

// "SOS number setup": "?7" sub-code 4.
class SosNumberDialogModel : public SetupDialogModel {
 public:
  std::string sos1;
  std::string sos2;
  std::string sos3;

  std::string Title(std::string_view trackerName) const override;
  std::string Check() const override { return {}; }
  std::string BuildText(const CommandTarget& target, const CentreSettings& centre) const override;
};

// "Parking mode setting(KV-310)" (sub-code 5) and "Sleeping mode setting(KV-310)"
// (sub-code 6): the same fields, the first number in seconds or in hours.
class PowerModeDialogModel : public SetupDialogModel {
 public:
  enum Kind { kParking, kSleeping };
  explicit PowerModeDialogModel(Kind kind) : kind_(kind) {}

  int firstValue = 0;  // parking: activation time (s); sleeping: regular report interval (h)
  int intervalSeconds = 0;
  int reportCount = 0;
  std::string sensitivity;
  std::string returnNumber;

  std::string Title(std::string_view trackerName) const override;
  std::string Check() const override;
  // The report format comes from the REPORTFORMAT setting, not from the dialog.
  std::string BuildText(const CommandTarget& target, const CentreSettings& centre) const override;

 private:
  Kind kind_;
};

// "GPRS Setting(KV310)": "?7" sub-code 7.
class GprsSettingDialogModel : public SetupDialogModel {
 public:
  GprsSettingFields fields;

  std::string Title(std::string_view trackerName) const override;
  std::string Check() const override { return {}; }
  std::string BuildText(const CommandTarget& target, const CentreSettings& centre) const override;
};

}  // namespace norvane::commands
