#pragma once
// The configuration of a tracker as read over USB, edited on the setup sheet
// and written back: one record per model.
//
// The tracker keeps it as four stored text messages "+1" to "+4"; see
// stored_messages.h for their field layouts.
//
// Thread contract: plain values.
#include <array>
#include <string>

namespace norvane::device {

enum class TrackerModel { kKv220, kKv310 };

// Fields both models share.
struct TrackerIdentity {
  std::string imei;
  std::string trackerName;
  std::string phoneNumber;
  std::string prefix;           // country/area code, "+886"
  std::string simPin;
  std::string firmwareVersion;
};

// Message +3 and +4, the same on both models.
struct GprsSettings {
  std::string port;
  std::string apn;
  std::string user;
  std::string password;
  std::string dns1;
  std::string dns2;
  std::string server;  // IP address or domain name
};

struct Kv220Configuration {
  TrackerIdentity identity;
  int returnType = 0;       // 0 GPRS, 1 SMS
  int answerMode = 0;       // 0 off, 1 on
  int maxFixTime = 1;       // maximum GPS fixing time, 1 to 10 (combo index + 1)
  int checkPhoneList = 0;   // 0 off, 1 on
  int smsProtocol = 0;      // 0 "Type One", 1 "Type Two"
  std::array<std::string, 3> sosNumbers;
  int timeZoneOn = 0;       // 0 off, 1 on
  std::array<std::string, 10> phoneNumbers;  // 1 to 3 double as quick-dial numbers 1 to 3
  GprsSettings gprs;
};

inline constexpr std::array<int, 5> kKv310ReportModes = {0, 1, 2, 8, 9};

struct Kv310Configuration {
  TrackerIdentity identity;
  int smsDefaultReturnOn = 0;     // check box "SMS default return phone number :"
  int maxFixTime = 0;             // 1 to 10; 0 when nothing was read
  int parkingActivationSeconds = 0;
  int parkingIntervalSeconds = 0;
  int parkingReports = 0;
  int sleepRegularHours = 0;
  int sleepAlarmSeconds = 0;
  int sleepReports = 0;
  int timeZoneOn = 0;
  int reportMode = 0;             // 0, 1, 2, 8 or 9
  int reportInterval = 0;
  int reportFormat = 0;           // 0 TEXT, 1 NMEA
  int reportCount = 0;            // 0 = continuous
  std::string sensitivity;        // "1" to "255"
  std::array<std::string, 3> sosNumbers;
  std::string smsDefaultNumber;
  std::string reportModeNumber;   // return phone number of the default report mode
  std::string parkingNumber;
  std::string sleepingNumber;
  GprsSettings gprs;
  bool firstMessageRead = false;  // message +1 was read and parsed
};

// The starting values of a KV-310 whose message +1 could not be read.
void ApplyKv310Defaults(Kv310Configuration& config);

inline constexpr int kKv310UnreadFixTime = 3;       // shown when the fixing time reads 0
inline constexpr int kKv310MinShownReportInterval = 5;

// The values as the KV-310 sheet shows them (and so writes them back unless
// changed): a fixing time of 0 shows "3" with the time zone on, and the report
// interval shows at least 5.
void PrepareKv310Sheet(Kv310Configuration& config);

}  // namespace norvane::device
