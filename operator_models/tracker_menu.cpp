/*
 * Picks a tracker's menu entries: the link state words the first one, the type decides which send
 * entries follow, and edit and delete close the list for every type.
 */
#include "operator_models/tracker_menu.h"

#include "operator_models/command_target.h"

namespace norvane::commands {

std::vector<std::string> TrackerMenuEntries(int trackerType, LinkState linkState) {
  std::vector<std::string> entries;
  entries.emplace_back(IsLinked(linkState) ? "Disconnect tracker" : "Connect Tracker(Skype)");
  // The send entries follow the type alone, so GPRS is offered without a link too. A type IsKv310
  // accepts gets both.
  if (trackerType == kTrackerKv220Gprs || IsKv310(trackerType)) entries.emplace_back("Send GPRS Command");
  if (trackerType == kTrackerKv220Sms || IsKv310(trackerType)) entries.emplace_back("Send Command(Skype)");
  entries.emplace_back("Edit Tracker");
  entries.emplace_back("Delete Tracker");
  return entries;
}

std::vector<std::string> SetupTrackerEntries(int trackerType) {
  if (!IsKv310(trackerType)) return {};
  return {"SMS Geofence Setup",    "SMS Return Number Setting", "Maximum GPS fixing time",
          "Default Report Mode Setting", "SOS Number Setting",   "Parking mode Setting",
          "Sleeping mode Setting", "GPRS Setting",              "GPRS Geofence Setup"};
}

}  // namespace norvane::commands
