#pragma once
// Report texts as a tracker sends them, for the load generator and the demo.
#include <ctime>
#include <string>

namespace norvane::bench {

// "$IMEI,kind,3,ddmmyy,hhmmss,Edddmm.mmmm,Nddmm.mmmm,alt,knots,dir,sats,STATUS!" at `when` (UTC);
// the message status is stored as given, so it can tell one report from another.
// The IMEI of load tracker `index` (0, 1, ...), as --register adds them.
std::string LoadTrackerImei(long long index);

std::string TrackerReport(const std::string& imei, int kind, double latitude, double longitude, double knots,
                          int direction, std::time_t when, const std::string& status = "A");

}  // namespace norvane::bench
