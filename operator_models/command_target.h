#pragma once
// What a tracker command needs to know about one registered tracker: a plain
// copy of the registry fields that command texts and their checks read. The
// caller copies them out of the tracker record (CommandTargetOf), so the
// builders never touch the shared record itself.
#include <string>
#include <vector>

#include "store/tracker_record.h"

namespace norvane::commands {

struct CommandTarget {
  std::string imei;
  std::string name;
  std::string prefix;  // country/area code, e.g. "+886"
  std::string phone;   // without the country code
  int enableDefault = 0;
  std::string defaultNumber;
  int trackerType = kTrackerKv310;
  LinkState linkState = LinkState::kIdle;
};

CommandTarget CommandTargetOf(const TrackerRecord& record);
std::vector<CommandTarget> CommandTargetsOf(const std::vector<TrackerRecord>& records);

}  // namespace norvane::commands
