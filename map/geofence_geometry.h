#pragma once
// The bounding box of a circular geofence on the WGS84 ellipsoid: the points
// at the radius from the centre towards north, east, south and west, found
// with the direct geodesic solution (Vincenty's iteration).
//
// Thread contract: pure functions.
#include <array>
#include <string>

namespace norvane {

struct GeoPoint {
  double latitude = 0.0;   // degrees, north positive
  double longitude = 0.0;  // degrees, east positive
};

// The point `distanceMetres` from `start` along the initial bearing `bearingDegrees` (0 north, 90 east).
GeoPoint DestinationPoint(GeoPoint start, double bearingDegrees, double distanceMetres);

struct CircleBounds {
  double westLongitude = 0.0;
  double northLatitude = 0.0;
  double eastLongitude = 0.0;
  double southLatitude = 0.0;
};

CircleBounds CircleBoundingBox(GeoPoint centre, double radiusMetres);

// The four "%.5f" arguments of the page's "DrawAndZoomToCircle": west
// longitude, north latitude, east longitude, south latitude.
std::array<std::string, 4> CircleScriptArguments(GeoPoint centre, double radiusMetres);

}  // namespace norvane
