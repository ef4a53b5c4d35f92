/*
 * Finds where a geodesic of given bearing and length ends on the ellipsoid, and builds a circle's
 * box from four such points. The solution works on an auxiliary sphere: the start latitude becomes
 * a reduced latitude, the angular distance is iterated until it settles, and the end point is
 * converted back to ellipsoid coordinates. The script arguments are that box as text.
 */
#include "map/geofence_geometry.h"

#include <cmath>
#include <numbers>

#include "platform/number_text.h"

namespace norvane {
namespace {

constexpr double kSemiMajorAxisMetres = 6378137.0;
constexpr double kSemiMinorAxisMetres = 6356752.314245179;
constexpr double kFlattening = (kSemiMajorAxisMetres - kSemiMinorAxisMetres) / kSemiMajorAxisMetres;
// Converges in a handful of steps for any geofence radius; the cap stops a runaway loop.
constexpr int kMaxIterations = 200;
// About 6 micrometres on the ground, far finer than the five decimals printed.
constexpr double kConvergenceRadians = 1e-12;
constexpr int kScriptDecimals = 5;

constexpr double kDegToRad = std::numbers::pi / 180.0;

// Wraps by shifting: 190 gives fmod(730, 360) - 180 = 10 - 180 = -170. fmod keeps the sign of its
// dividend, so the input must not be below -540.
double NormaliseLongitude(double degrees) {
  double wrapped = std::fmod(degrees + 540.0, 360.0) - 180.0;
  // Exactly 180 wraps to -180 above; this keeps it on the positive side.
  if (wrapped == -180.0 && degrees > 0) wrapped = 180.0;
  return wrapped;
}

}  // namespace

GeoPoint DestinationPoint(GeoPoint start, double bearingDegrees, double distanceMetres) {
  const double a = kSemiMajorAxisMetres;
  const double b = kSemiMinorAxisMetres;
  const double f = kFlattening;
  const double alpha1 = bearingDegrees * kDegToRad;
  const double sinAlpha1 = std::sin(alpha1);
  const double cosAlpha1 = std::cos(alpha1);

  // U1 is the reduced latitude of the start; its cosine and sine follow from the tangent alone.
  const double tanU1 = (1 - f) * std::tan(start.latitude * kDegToRad);
  const double cosU1 = 1 / std::sqrt(1 + tanU1 * tanU1);
  const double sinU1 = tanU1 * cosU1;
  // Angular distance from the equator to the start along the geodesic. atan2 also copes with a
  // cosine of zero.
  const double sigma1 = std::atan2(tanU1, cosAlpha1);
  // Sine of the geodesic's azimuth at the equator, constant along the whole line. Due east on the
  // equator it is 1, so cosSqAlpha and uSq are 0, bigA is 1, bigB is 0 and the loop below settles
  // on its first pass.
  const double sinAlpha = cosU1 * sinAlpha1;
  const double cosSqAlpha = 1 - sinAlpha * sinAlpha;
  const double uSq = cosSqAlpha * (a * a - b * b) / (b * b);
  const double bigA = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
  const double bigB = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));

  // The first guess leaves out deltaSigma, the correction that itself depends on sigma and so has
  // to be iterated.
  double sigma = distanceMetres / (b * bigA);
  double cos2SigmaM = 0;
  double sinSigma = 0;
  double cosSigma = 0;
  for (int i = 0; i < kMaxIterations; ++i) {
    cos2SigmaM = std::cos(2 * sigma1 + sigma);
    sinSigma = std::sin(sigma);
    cosSigma = std::cos(sigma);
    const double deltaSigma =
        bigB * sinSigma *
        (cos2SigmaM + bigB / 4 *
                          (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM) -
                           bigB / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
    const double next = distanceMetres / (b * bigA) + deltaSigma;
    const bool converged = std::fabs(next - sigma) < kConvergenceRadians;
    sigma = next;
    if (converged) break;
  }
  // The loop changed sigma after computing these three, so they are brought up to date for the
  // final formulas.
  cos2SigmaM = std::cos(2 * sigma1 + sigma);
  sinSigma = std::sin(sigma);
  cosSigma = std::cos(sigma);

  const double x = sinU1 * sinSigma - cosU1 * cosSigma * cosAlpha1;
  const double latitude = std::atan2(sinU1 * cosSigma + cosU1 * sinSigma * cosAlpha1,
                                     (1 - f) * std::sqrt(sinAlpha * sinAlpha + x * x));
  // Lambda is the longitude difference on the sphere; `l` below corrects it for the flattening.
  const double lambda = std::atan2(sinSigma * sinAlpha1, cosU1 * cosSigma - sinU1 * sinSigma * cosAlpha1);
  const double c = f / 16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha));
  const double l = lambda - (1 - c) * f * sinAlpha *
                                (sigma + c * sinSigma * (cos2SigmaM + c * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
  return {latitude / kDegToRad, NormaliseLongitude(start.longitude + l / kDegToRad)};
}

// The bearings run 270, 0, 90, 180 because the fields are filled by position: west, north, east,
// south. Each longitude is wrapped on its own, so a circle across the 180 meridian has a west
// value greater than its east.
CircleBounds CircleBoundingBox(GeoPoint centre, double radiusMetres) {
  return {DestinationPoint(centre, 270.0, radiusMetres).longitude, DestinationPoint(centre, 0.0, radiusMetres).latitude,
          DestinationPoint(centre, 90.0, radiusMetres).longitude, DestinationPoint(centre, 180.0, radiusMetres).latitude};
}

std::array<std::string, 4> CircleScriptArguments(GeoPoint centre, double radiusMetres) {
  const CircleBounds bounds = CircleBoundingBox(centre, radiusMetres);
  return {FormatFixed(bounds.westLongitude, kScriptDecimals), FormatFixed(bounds.northLatitude, kScriptDecimals),
          FormatFixed(bounds.eastLongitude, kScriptDecimals), FormatFixed(bounds.southLatitude, kScriptDecimals)};
}

}  // namespace norvane
