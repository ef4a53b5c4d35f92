#include "store/country_codes.h"

namespace norvane {

extern const std::string_view kCountryCodesCsv;  // country_codes_data.cpp, made by the build

namespace {

// One CSV field starting at `at`; moves `at` past the field and its separator.
std::string ReadField(std::string_view csv, size_t& at) {
  std::string field;
  if (at < csv.size() && csv[at] == '"') {
    for (++at; at < csv.size(); ++at) {
      if (csv[at] != '"') {
        field += csv[at];
      } else if (at + 1 < csv.size() && csv[at + 1] == '"') {
        field += '"';
        ++at;
      } else {
        ++at;  // the closing quote
        break;
      }
    }
  }
  while (at < csv.size() && csv[at] != ',' && csv[at] != '\n') {
    if (csv[at] != '\r') field += csv[at];
    ++at;
  }
  return field;
}

}  // namespace

std::vector<CountryCode> ParseCountryCsv(std::string_view csv) {
  std::vector<CountryCode> countries;
  size_t at = csv.find('\n');  // past the heading
  while (at != std::string_view::npos && ++at < csv.size()) {
    CountryCode country;
    country.name = ReadField(csv, at);
    if (at < csv.size() && csv[at] == ',') {
      ++at;
      country.code = ReadField(csv, at);
    }
    if (!country.name.empty() && !country.code.empty()) countries.push_back(std::move(country));
    at = csv.find('\n', at);
  }
  return countries;
}

const std::vector<CountryCode>& CountryCodes() {
  static const std::vector<CountryCode> countries = ParseCountryCsv(kCountryCodesCsv);
  return countries;
}

}  // namespace norvane
