#include "protocol/decode_tracker_message.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/number_text.h"
#include "platform/utf8_text.h"
#include "protocol/split_fields.h"
#include "protocol/tracker_time.h"

namespace norvane {
namespace {

// The leading "$" is itself a separator, so field 0 is the empty text before it; the IMEI is field
// 1 and the status field 12.
constexpr int kReportFieldCount = 13;
constexpr double kMinutesToDegrees = 0.016666666666666666;
constexpr double kKnotsToKmh = 1.85;
constexpr const char* kDefaultLongitude = "000.0000";
constexpr const char* kDefaultLatitude = "00.0000";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Characters [first, first + count) of `text`, clipped to its end.
std::string_view Mid(std::string_view text, size_t first, size_t count) {
  // The test comes first because substr throws when the start lies beyond the end.
  return first >= text.size() ? std::string_view() : text.substr(first, count);
}

std::string_view Right(std::string_view text, size_t count) {
  // A shorter text is returned whole.
  return text.size() <= count ? text : text.substr(text.size() - count);
}

std::tm LocalBreakdown(std::time_t value) {
  std::tm parts{};
  // The zeroed parts make the receive date read "1900/01/00".
  if (!localtime_r(&value, &parts)) parts = std::tm{};  // out of the calendar's range
  return parts;
}

std::string DateText(int64_t year, int month, int day) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld/%.2d/%.2d", static_cast<long long>(year), month, day);
  return text;
}

std::string TimeText(int hour, int minute, int second) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", hour, minute, second);
  return text;
}

// The receive date and time texts of `now`, made once a second by each
// thread: every report of that second shares them.
struct ReceivedTexts {
  std::time_t second = -1;
  std::string date;
  std::string time;
};

const ReceivedTexts& ReceivedTextsOf(std::time_t now) {
  thread_local ReceivedTexts texts;
  if (texts.second != now) {
    const std::tm received = LocalBreakdown(now);
    texts.date = DateText(received.tm_year + int64_t{1900}, received.tm_mon + 1, received.tm_mday);
    texts.time = TimeText(received.tm_hour, received.tm_min, received.tm_sec);
    texts.second = now;
  }
  return texts;
}

std::string GpsStatusText(int fix) {
  switch (fix) {
    case 1: return "GPS Not Fix";
    case 2: return "GPS 2D Fix";
    case 3: return "GPS 3D Fix";
    default: return {};
  }
}

// "Edddmm.mmmm" / "Nddmm.mmmm" to decimal degrees text.
std::string CoordinateText(std::string_view field, char positive, char negative, const char* fallback) {
  // The first letter must be one of the two hemispheres; otherwise the caller's default text
  // stands in.
  if (field.empty() || (field[0] != positive && field[0] != negative)) return fallback;
  const std::string_view rest = field.substr(1);
  const size_t dot = rest.find('.');
  if (dot == std::string_view::npos || dot == 0) return fallback;
  // The two digits before the dot are whole minutes and what precedes them is degrees.
  // "E12130.1234" has its dot at 5 in the rest, so the minutes start at 3: 121 degrees plus
  // 30.1234 / 60 gives "121.50206".
  const size_t minutesStart = dot >= 2 ? dot - 2 : 0;
  const int degrees = ParseLeadingInt(rest.substr(0, minutesStart));
  const double minutes = ParseLeadingDouble(rest.substr(minutesStart));
  const double value = degrees + minutes * kMinutesToDegrees;
  // The sign comes from the letter, so W and S values within the first degree keep it too:
  // "W00030.0000" gives "-0.50000".
  return (field[0] == negative ? "-" : "") + FormatFixed(value, 5);
}

void DecodeGpsTime(std::string_view dateField, std::string_view timeField, int timeZoneHours, PositionReport& report) {
  WallClock wall;
  wall.day = ParseLeadingInt(Mid(dateField, 0, 2));
  wall.month = ParseLeadingInt(Mid(dateField, 2, 2));
  // Two-digit years belong to this century: "08" becomes 2008.
  wall.year = ParseLeadingInt("20" + std::string(Right(dateField, 2)));
  // Must be read before the clamping below, which turns a zero day and month into 1 and would hide
  // the missing date.
  const bool dateValid = !(wall.day == 0 && wall.month == 0);
  if (wall.day < 1 || wall.day > 31) wall.day = 1;
  if (wall.month < 1 || wall.month > 12) wall.month = 1;
  wall.hour = ParseLeadingInt(Mid(timeField, 0, 2));
  wall.minute = ParseLeadingInt(Mid(timeField, 2, 2));
  wall.second = ParseLeadingInt(Right(timeField, 2));

  int64_t value = TrackerTimeValue(wall);
  // The offset is added to the single time value, so it carries into the date: 23:30 on 2007/12/31
  // with offset 8 shows as 07:30 on 2008/01/01.
  if (dateValid) value += int64_t{timeZoneHours} * 3600;
  report.gpsTimeLong = value;
  const WallClock shown = TrackerWallClock(value);
  // Intake compares against this exact zero text to keep undated reports out of the history.
  report.gpsDate = dateValid ? DateText(shown.year, shown.month, shown.day) : "0000/00/00";
  report.gpsTime = TimeText(shown.hour, shown.minute, shown.second);
}

}  // namespace

std::optional<PositionReport> DecodeTrackerMessage(std::string_view message, int timeZoneHours, std::time_t now) {
  message = message.substr(0, message.find('\0'));
  const std::string_view text = Trimmed(message);
  if (text.empty() || text.front() != '$' || text.back() != '!') return std::nullopt;

  // Kept by each thread: every report would otherwise grow a vector anew.
  thread_local std::vector<std::string> fields;
  if (SplitFields(text, "$,*", fields, SplitOptions{.keepEmpty = true}) < kReportFieldCount) return std::nullopt;

  PositionReport report;
  const ReceivedTexts& received = ReceivedTextsOf(now);
  report.receiveTimeLong = now;
  report.receiveDate = received.date;
  report.receiveTime = received.time;

  report.imei = ValidUtf8(fields[1]);
  report.reportKind = static_cast<int16_t>(ParseLeadingInt(fields[2]));
  report.gpsStatus = GpsStatusText(ParseLeadingInt(fields[3]));
  DecodeGpsTime(fields[4], fields[5], timeZoneHours, report);
  report.longitude = CoordinateText(fields[6], 'E', 'W', kDefaultLongitude);
  report.latitude = CoordinateText(fields[7], 'N', 'S', kDefaultLatitude);
  report.altitude = ValidUtf8(fields[8]);
  report.speed = FormatFixed(ParseLeadingDouble(fields[9]) * kKnotsToKmh, 2);
  report.direction = ValidUtf8(fields[10]);
  report.satellites = ValidUtf8(fields[11]);
  const std::string status = ValidUtf8(fields[12]);
  report.messageStatus = Utf8WithoutLastCharacter(status);
  return report;
}

std::optional<PositionReport> DecodeTrackerMessage(std::string_view message, int timeZoneHours) {
  return DecodeTrackerMessage(message, timeZoneHours, std::time(nullptr));
}

}  // namespace norvane
