/*
 * Turns signed decimal degrees into letter form; longitude and latitude share one formatter and
 * differ only in letters and degree width.
 */
#include "map/geofence_coordinates.h"

#include <cmath>

#include "platform/number_text.h"

namespace norvane {
namespace {

constexpr int kMinuteDecimals = 4;
constexpr int kMinutesPerDegree = 60;
constexpr int kLongitudeDegreeDigits = 3;
constexpr int kLatitudeDegreeDigits = 2;
constexpr size_t kMinuteWholeDigits = 2;

// The sign goes only into the letter, and the digits come from the magnitude: latitude -0.5 splits
// into 0 degrees and "30.0000" minutes, giving "S0030.0000". Zero takes the positive letter.
std::string FormatLetterCoordinate(float degrees, char positive, char negative, int degreeDigits) {
  const float magnitude = std::fabs(degrees);
  long long whole = static_cast<long long>(magnitude);
  // The minutes are computed from the single-precision value, as the trackers expect.
  std::string minutes = FormatFixed((static_cast<double>(magnitude) - static_cast<double>(whole)) * kMinutesPerDegree,
                                    kMinuteDecimals);
  // Rounding to four decimals can reach a full 60 minutes: carry it into the degrees.
  if (minutes.rfind("60.", 0) == 0) {
    // For example, 7.9999995 is held as about 7.99999952, whose minutes 59.99997 round to
    // "60.0000"; the carry makes it 8 degrees and zero minutes, "N0800.0000".
    ++whole;
    minutes = FormatFixed(0.0, kMinuteDecimals);
  }
  const size_t wholeDigits = minutes.find('.');
  // Pads the whole minutes to two digits: "5.5000" has its point at index 1, so one zero goes in
  // front.
  if (wholeDigits < kMinuteWholeDigits) minutes.insert(0, kMinuteWholeDigits - wholeDigits, '0');
  std::string text(1, degrees < 0 ? negative : positive);
  text += FormatPadded(whole, degreeDigits);
  text += minutes;
  return text;
}

}  // namespace

float ParseDecimalDegrees(std::string_view text) { return static_cast<float>(ParseLeadingDouble(text)); }

std::string FormatGeofenceLongitude(float degrees) {
  return FormatLetterCoordinate(degrees, 'E', 'W', kLongitudeDegreeDigits);
}

std::string FormatGeofenceLatitude(float degrees) {
  return FormatLetterCoordinate(degrees, 'N', 'S', kLatitudeDegreeDigits);
}

}  // namespace norvane
