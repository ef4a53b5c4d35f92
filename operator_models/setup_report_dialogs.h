#pragma once
// The setup dialogs of a KV-310's reporting: "Return phone number",
// "Setup GPS fixing time" and "Setup report mode".
//
// Thread contract: main window's thread only.
#include <array>

#include "operator_models/setup_dialog_model.h"
#include "protocol/commands/setup_command_texts.h"

namespace norvane::commands {

inline constexpr const char* kFixingTimeTooShortMessage = "Must input longer than 3 minutes";

// "Return phone number": "?7" sub-code 1.
class ReturnNumberDialogModel : public SetupDialogModel {
 public:
  static constexpr std::array<const char*, 2> kEnableTexts = {"Disable", "Enable"};
  static constexpr size_t kMinNumberLength = 10;

  int enableIndex = 0;  // 0 disable, 1 enable
  std::string defaultNumber;

  std::string Title(std::string_view trackerName) const override;
  std::string Check() const override;
  std::string BuildText(const CommandTarget& target, const CentreSettings& centre) const override;
  void AfterSend(const CommandTarget& target, ReturnNumberRecordSaver& saver) const override;
};

// "Setup GPS fixing time": "?7" sub-code 2.
class FixingTimeDialogModel : public SetupDialogModel {
 public:
  static constexpr int kMinMinutes = 3;

  int minutes = kMinMinutes;

  std::string Title(std::string_view trackerName) const override;
  std::string Check() const override;
  std::string BuildText(const CommandTarget& target, const CentreSettings& centre) const override;
};

// Which fields of "Setup report mode" the chosen mode uses (the others are disabled).
struct ReportModeFieldStates {
  bool reportFormat = false;
  bool defaultNumber = false;
  bool interval = false;
  bool reportCount = false;
  bool operator==(const ReportModeFieldStates&) const = default;
};

// "Setup report mode": "?7" sub-code 3.
class ReportModeDialogModel : public SetupDialogModel {
 public:
  static constexpr std::array<const char*, 5> kModeTexts = {"SMS immediate report", "SMS period report",
                                                            "Stop report", "GPRS immediate report",
                                                            "GPRS period report"};
  static constexpr std::array<int, 5> kModeCodes = {kDefaultSmsImmediate, kDefaultSmsPeriod, kDefaultStopReport,
                                                    kDefaultGprsImmediate, kDefaultGprsPeriod};
  static constexpr std::array<const char*, 2> kFormatTexts = {"0 - TEXT format", "1 - NMEA format"};
  static constexpr size_t kMinSmsNumberLength = 9;
  static constexpr int kSmsModeCount = 3;  // the first three entries answer by SMS

  int modeIndex = 0;
  int formatIndex = 1;
  std::string defaultNumber;
  int intervalSeconds = 60;
  int reportCount = 0;

  ReportModeFieldStates EnabledFields() const;

  std::string Title(std::string_view trackerName) const override;
  std::string Check() const override;
  std::string BuildText(const CommandTarget& target, const CentreSettings& centre) const override;
};

}  // namespace norvane::commands
