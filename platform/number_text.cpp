/*
 * Converts integers by plain digit arithmetic and doubles through std::from_chars and
 * std::to_chars, none of which consult the locale. Failures give a fallback value instead of an
 * error, so a caller cannot tell "0" from text without a number.
 */
#include "platform/number_text.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>

namespace norvane {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view SkipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.substr(i);
}

}  // namespace

int ParseLeadingInt(std::string_view text) {
  text = SkipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Stopping here keeps value from overflowing, however many digits follow. 2147483648 itself
    // passes, because with a minus it is exactly INT_MIN.
    if (value > static_cast<long long>(INT_MAX) + 1) break;  // saturated below
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double ParseLeadingDouble(std::string_view text) {
  text = SkipBlanks(text);
  // from_chars accepts a leading minus but no plus.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves `value` unchanged here; atof would give +-HUGE_VAL or 0.
    return 0.0;
  }
  return result.ec == std::errc() ? value : 0.0;
}

std::string FormatFixed(double value, int decimals) {
  // The largest double has 309 digits before the point, so there is room for it with sign, point
  // and 89 decimals; a longer text makes to_chars fail and gives "0".
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

std::string FormatPadded(long long value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  const std::string sign = value < 0 ? "-" : "";
  const size_t wanted = width > 0 ? static_cast<size_t>(width) : 0;
  // The sign counts towards the width: -5 in width 4 becomes "-005".
  if (sign.size() + digits.size() < wanted) digits.insert(0, wanted - sign.size() - digits.size(), '0');
  return sign + digits;
}

}  // namespace norvane
