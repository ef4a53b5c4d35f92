#pragma once
// Countries and areas with their international telephone codes, the rows of
// table TimeZone written when a database is created. The list lives in one
// data file, schema/countries.csv, which the PostgreSQL schema script loads
// too; the build embeds it here.
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

struct CountryCode {
  std::string name;  // English name
  std::string code;  // telephone country code without "+"
};

// The embedded list, parsed once (thread-safe).
const std::vector<CountryCode>& CountryCodes();

// Rows of a "ename,code" CSV text with a heading line (RFC 4180 quoting).
std::vector<CountryCode> ParseCountryCsv(std::string_view csv);

}  // namespace norvane
