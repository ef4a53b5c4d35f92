/*
 * Turns a typed latitude and longitude into signed degrees, or into an error text when they are
 * out of range. The latitude's first letter picks the form for both: hemisphere letter with
 * degrees and minutes, or plain decimal degrees.
 */
#include <cmath>

#include "platform/number_text.h"
#include "store/query_tool.h"

namespace norvane {
namespace {

constexpr double kMaxLatitude = 90;
constexpr double kMaxLongitude = 180;
constexpr double kMinutesPerDegree = 60;

// "2502.3456" (after the hemisphere letter): minutes start two characters
// before the decimal point, degrees are what comes before them.
double DegreesOfDegreeMinutes(const std::string& text) {
  // "2502.3456" has its point at 4, so minutes start at 2: 25 + 2.3456 / 60 = 25.0391. Without a
  // point, the last two characters are the minutes.
  const size_t point = text.find('.');
  const size_t minutesStart = point == std::string::npos ? (text.size() >= 2 ? text.size() - 2 : 0)
                                                         : (point >= 2 ? point - 2 : 0);
  const double degrees = ParseLeadingDouble(text.substr(0, minutesStart));
  const double minutes = ParseLeadingDouble(text.substr(minutesStart));
  return degrees + minutes / kMinutesPerDegree;
}

double SignedDegrees(const std::string& text, char negativeLetter) {
  const double value = DegreesOfDegreeMinutes(text.substr(1));
  return text[0] == negativeLetter ? -value : value;
}

}  // namespace

LocateOutcome ParseLocateCoordinate(const std::string& latitude, const std::string& longitude) {
  // SignedDegrees needs at least one character, since substr(1) throws on empty text.
  if (latitude.empty() || longitude.empty()) return {};
  Coordinate coordinate;
  if (latitude[0] == 'N' || latitude[0] == 'S') {
    coordinate.latitude = SignedDegrees(latitude, 'S');
    coordinate.longitude = SignedDegrees(longitude, 'W');
  } else {
    coordinate.latitude = ParseLeadingDouble(latitude);
    coordinate.longitude = ParseLeadingDouble(longitude);
  }
  // NaN compares false with any limit, so the range tests alone would let it through.
  if (!std::isfinite(coordinate.latitude) || !std::isfinite(coordinate.longitude) ||
      std::fabs(coordinate.latitude) > kMaxLatitude || std::fabs(coordinate.longitude) > kMaxLongitude) {
    return {std::nullopt, kIncorrectCoordinateText};
  }
  return {coordinate, ""};
}

}  // namespace norvane
