#pragma once
// What a tracker command needs to know about one registered tracker: a plain
// copy of the registry fields that command texts and their checks read. The
// caller copies them out of the tracker record, so the builders never touch
// the shared record itself.
#include <string>

namespace norvane::commands {

// The model code of the tracker record; any value other than 0 and 1 is a KV-310.
enum TrackerModel : int {
  kModelKv220Gprs = 0,
  kModelKv220Sms = 1,
  kModelKv310 = 2,
};

// The GPRS link state of the tracker record: 0 idle, 1/2/3 after reports of kind 0, 1-2, 3.
inline constexpr int kLinkIdle = 0;

struct CommandTarget {
  std::string imei;
  std::string name;
  std::string prefix;  // country/area code, e.g. "+886"
  std::string phone;   // without the country code
  int enableDefault = 0;
  std::string defaultNumber;
  int trackerType = kModelKv310;
  int linkState = kLinkIdle;
};

inline bool IsKv310(int trackerType) { return trackerType != kModelKv220Gprs && trackerType != kModelKv220Sms; }

}  // namespace norvane::commands
