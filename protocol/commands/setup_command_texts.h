#pragma once
// The "?7" setup commands of a KV-310, one builder per sub-code.
//
// Thread contract: pure functions; they throw CommandTextError for a text
// field that would break the command grammar.
#include <string>
#include <string_view>

namespace norvane::commands {

// Sub-code 1: "?7,IMEI,1,ENABLE,DEFAULT,CENTRE!".
std::string ReturnNumberText(std::string_view imei, int enable, std::string_view defaultNumber,
                             std::string_view centreNumber);

// Sub-code 2: "?7,IMEI,2,MINUTES,REPLYTO!".
std::string FixingTimeText(std::string_view imei, int minutes, std::string_view replyTo);

// The mode codes of sub-code 3, in the order of the "Default report mode" list.
enum DefaultReportMode : int {
  kDefaultSmsImmediate = 0,
  kDefaultSmsPeriod = 1,
  kDefaultStopReport = 2,
  kDefaultGprsImmediate = 8,
  kDefaultGprsPeriod = 9,
};

struct DefaultReportFields {
  int modeCode = kDefaultSmsImmediate;
  int intervalSeconds = 0;  // modes 1 and 9
  int reportCount = 0;      // mode 1
  int reportFormat = 1;     // modes 0 and 1
  std::string defaultNumber;
  std::string replyTo;
};

// Sub-code 3; throws std::invalid_argument for a mode code outside the list.
std::string DefaultReportModeText(std::string_view imei, const DefaultReportFields& fields);

// Sub-code 4: "?7,IMEI,4,SOS1,SOS2,SOS3,REPLYTO!".
std::string SosNumbersText(std::string_view imei, std::string_view sos1, std::string_view sos2, std::string_view sos3,
                           std::string_view replyTo);

// Sub-codes 5 (parking mode) and 6 (sleeping mode) share their layout.
struct PowerModeFields {
  int firstValue = 0;      // parking: activation time (s); sleeping: regular report interval (h)
  int intervalSeconds = 0; // parking: report interval; sleeping: alarm report interval
  int reportCount = 0;
  int reportFormat = 0;    // the REPORTFORMAT setting
  std::string sensitivity;
  std::string returnNumber;
  std::string replyTo;
};
std::string ParkingModeText(std::string_view imei, const PowerModeFields& fields);
std::string SleepingModeText(std::string_view imei, const PowerModeFields& fields);

// Sub-code 7.
struct GprsSettingFields {
  std::string port;
  std::string apn;
  std::string userName;
  std::string password;
  std::string dns1;
  std::string dns2;
  std::string server;  // IP address or domain name
};
std::string GprsSettingText(std::string_view imei, const GprsSettingFields& fields, std::string_view replyTo);

}  // namespace norvane::commands
