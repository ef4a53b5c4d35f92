#pragma once
// The checks the setup sheets run on OK, with the messages they show. A failed
// check keeps the sheet open with its message.
//
// Thread contract: pure functions, any thread.
#include <optional>
#include <string>

#include "device/device_configuration.h"

namespace norvane::device {

inline constexpr int kGprsPortMin = 1024;
inline constexpr int kGprsPortMax = 5000;
inline constexpr int kSensitivityMin = 1;
inline constexpr int kSensitivityMax = 255;

inline constexpr const char* kGprsBlankMessage = "Server IP , Port and APN must not be blank for GPRS report.";
inline constexpr const char* kGprsPortRangeMessage = "Port num range between 1024  and 5000";
inline constexpr const char* kReturnPhoneMessage =
    "When select \"SMS Period Report\", you must setup \"Return Phone Number \".";
inline constexpr const char* kCountryCodeMessage = "Must select country/area code";
inline constexpr const char* kTrackerNameBlankMessage = "Tracker name is blank";
inline constexpr const char* kPhoneBlankMessage = "Phone number is blank";
inline constexpr const char* kSensitivityMessage = "Error ! Value must between 0 and 255.";

// The first failed check's message, or nothing when the sheet may close.
std::optional<std::string> CheckKv220Sheet(const Kv220Configuration& config);
std::optional<std::string> CheckKv310Sheet(const Kv310Configuration& config);

// The KV-310 report mode of a combo item (items 3 and 4 stand for 8 and 9).
int Kv310ReportModeOfItem(int item);
int Kv310ItemOfReportMode(int mode);  // -1 for a mode the combo does not offer

}  // namespace norvane::device
