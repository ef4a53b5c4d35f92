#pragma once
// Report texts as a tracker sends them, for the load generator and the demo.
#include <ctime>
#include <string>

namespace norvane::bench {

// "$IMEI,kind,3,ddmmyy,hhmmss,Edddmm.mmmm,Nddmm.mmmm,alt,knots,dir,sats,A!" at `when` (UTC).
std::string TrackerReport(const std::string& imei, int kind, double latitude, double longitude, double knots,
                          int direction, std::time_t when);

}  // namespace norvane::bench
