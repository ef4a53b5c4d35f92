/*
 * Builds a tracker's IMEI and report text from plain numbers, with no state between calls, so
 * equal arguments give equal text.
 */
#include "bench/loadgen_report_text.h"

#include <cmath>

#include "platform/number_text.h"

namespace norvane::bench {
namespace {

// Degrees as NMEA degrees-and-minutes: `degreeDigits` digits, then mm.mmmm.
std::string DegreesMinutes(double value, int degreeDigits) {
  // The sign is dropped here; TrackerReport writes it as the letter E, W, N or S.
  const double magnitude = std::fabs(value);
  const int degrees = static_cast<int>(magnitude);
  // For 25.04 the minutes are 2.4, and the added zero keeps them two digits wide: "2502.4000".
  const double minutes = (magnitude - degrees) * 60.0;
  return FormatPadded(degrees, degreeDigits) + (minutes < 10.0 ? "0" : "") + FormatFixed(minutes, 4);
}

// Load tracker 7 is 356900000000007.
constexpr long long kFirstLoadImei = 356900000000000LL;

}  // namespace

std::string LoadTrackerImei(long long index) { return FormatPadded(kFirstLoadImei + index, 15); }

std::string TrackerReport(const std::string& imei, int kind, double latitude, double longitude, double knots,
                          int direction, std::time_t when, const std::string& status) {
  std::tm utc{};
  ::gmtime_r(&when, &utc);
  // tm_mon counts from 0 and tm_year from 1900, so 2026 is 126 and gives "26".
  const std::string date = FormatPadded(utc.tm_mday, 2) + FormatPadded(utc.tm_mon + 1, 2) + FormatPadded(utc.tm_year % 100, 2);
  const std::string time = FormatPadded(utc.tm_hour, 2) + FormatPadded(utc.tm_min, 2) + FormatPadded(utc.tm_sec, 2);
  return "$" + imei + "," + std::to_string(kind) + ",3," + date + "," + time + "," + (longitude < 0 ? "W" : "E") +
         DegreesMinutes(longitude, 3) + "," + (latitude < 0 ? "S" : "N") + DegreesMinutes(latitude, 2) + ",35.0," +
         FormatFixed(knots, 1) + "," + std::to_string(direction) + ",8," + status + "!";
}

}  // namespace norvane::bench
