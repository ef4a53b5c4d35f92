#pragma once
// Geofence coordinates in the trackers' letter form: hemisphere letter, whole
// degrees (3 digits of longitude, 2 of latitude) and minutes with two digits
// before and four after the point, e.g. 121.51 -> "E12130.6001".
//
// Values are held in single precision from parsing to formatting, as the
// trackers' own tools do, so the last minute digits follow float rounding
// (121.175 -> "E12110.5002").
//
// Thread contract: pure functions.
#include <string>
#include <string_view>

namespace norvane {

// The decimal degrees of a typed coordinate, held in single precision.
float ParseDecimalDegrees(std::string_view text);

std::string FormatGeofenceLongitude(float degrees);
std::string FormatGeofenceLatitude(float degrees);

}  // namespace norvane
