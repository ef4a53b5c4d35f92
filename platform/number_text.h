#pragma once
// Locale-independent number <-> text conversions.
//
// The desktop program runs under a user locale that may use "," as the decimal
// separator; wire texts, SQL values and map script arguments must not follow it.
// The parsers behave like the C library's atoi/atof (leading blanks, optional
// sign, as many digits as there are, 0 when there are none) but never overflow.
#include <cstdint>
#include <string>
#include <string_view>

namespace norvane {

// Leading decimal integer of `text`, saturated to the int range; 0 without digits.
int ParseLeadingInt(std::string_view text);

// Leading decimal floating-point number of `text` ("12.5abc" gives 12.5); 0 without one.
double ParseLeadingDouble(std::string_view text);

// printf("%.Nf")-style text of `value` in the C locale.
std::string FormatFixed(double value, int decimals);

// printf("%0*d")-style zero-padded decimal text.
std::string FormatPadded(long long value, int width);

}  // namespace norvane
