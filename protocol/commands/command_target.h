#pragma once
// What a tracker command needs to know about one registered tracker: a plain
// copy of the registry fields that command texts and their checks read. The
// caller copies them out of the tracker record (CommandTargetOf), so the
// builders never touch the shared record itself.
#include <string>
#include <vector>

#include "store/tracker_record.h"

namespace norvane::commands {

// The GPRS link state of the tracker record: 0 idle, 1/2/3 after reports of kind 0, 1-2, 3.
inline constexpr int kLinkIdle = 0;

struct CommandTarget {
  std::string imei;
  std::string name;
  std::string prefix;  // country/area code, e.g. "+886"
  std::string phone;   // without the country code
  int enableDefault = 0;
  std::string defaultNumber;
  int trackerType = kTrackerKv310;
  int linkState = kLinkIdle;
};

// Any model code other than the two KV-220 codes is a KV-310.
inline bool IsKv310(int trackerType) { return trackerType != kTrackerKv220Gprs && trackerType != kTrackerKv220Sms; }

CommandTarget CommandTargetOf(const TrackerRecord& record);
std::vector<CommandTarget> CommandTargetsOf(const std::vector<TrackerRecord>& records);

}  // namespace norvane::commands
