#pragma once
// The "?" report commands of the "Send Command via Skype" dialog and of
// "Connect Tracker(Skype)". They travel as an SMS to the tracker's number.
//
// Thread contract: pure functions; they throw CommandTextError for a text
// field that would break the command grammar.
#include <string>
#include <string_view>

namespace norvane::commands {

// The dialog's return modes, numbered as the dialog numbers them.
enum SmsReturnMode : int {
  kSmsImmediateReport = 0,  // "?0"
  kSmsPeriodReport = 1,     // "?1"
  kSmsStopReport = 2,       // "?2"
  kVoiceMonitor = 3,        // "?6"
  kSmsGprsImmediate = 4,    // "?8"
  kSmsGprsPeriod = 5,       // "?9"
};
inline constexpr int kSmsReturnModeCount = 6;

struct SmsReportFields {
  int intervalSeconds = 30;  // modes 1 and 5
  int reportCount = 0;       // mode 1
  int formatDigit = 0;       // modes 0 and 1: 1 NMEA, 0 TEXT
  std::string replyTo;
};

// Throws std::invalid_argument for an unknown mode.
std::string SmsCommandText(int mode, std::string_view imei, const SmsReportFields& fields);

// "Connect Tracker(Skype)": "?8,IMEI,REPLYTO!".
std::string ConnectTrackerText(std::string_view imei, std::string_view replyTo);

}  // namespace norvane::commands
