#pragma once
// One decoded GPRS position report. A plain value: whoever keeps a report keeps its own copy.
#include <cstdint>
#include <string>

namespace norvane {

// Report kinds that other parts of the system act on.
enum ReportKindValue : int16_t {
  kReportLogon = 0,
  kReportRegular1 = 1,
  kReportRegular2 = 2,
  kReportCommandPoll = 3,
  kReportGeofenceAlarm = 4,
  kReportLowBattery = 5,
};

struct PositionReport {
  std::string trackerName;   // filled by intake from the registry
  std::string trackerPhone;  // filled by intake from the registry
  std::string imei;
  int16_t reportKind = 0;
  std::string gpsStatus;     // "GPS Not Fix", "GPS 2D Fix", "GPS 3D Fix" or empty
  std::string receiveDate;   // host local date, "2008/05/12"
  std::string receiveTime;   // host local time, "13:05:09"
  int64_t receiveTimeLong = 0;  // seconds since 1970 UTC
  int64_t gpsTimeLong = 0;      // see DecodeTrackerMessage
  std::string gpsDate;       // "2008/01/01" or "0000/00/00"
  std::string gpsTime;       // "07:30:00"
  std::string longitude;     // "121.50206", "-0.50000" or "000.0000"
  std::string latitude;      // "25.04167" or "00.0000"
  std::string altitude;
  std::string speed;         // km/h, "18.50"
  std::string direction;
  std::string satellites;
  std::string messageStatus;

  bool operator==(const PositionReport&) const = default;
};

}  // namespace norvane
