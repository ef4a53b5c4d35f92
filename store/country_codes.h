#pragma once
// Countries and areas with their international telephone codes, the rows of
// table TimeZone written when a database is created.
#include <span>

namespace norvane {

struct CountryCode {
  const char* name;  // English name
  const char* code;  // telephone country code without "+"
};

std::span<const CountryCode> CountryCodes();

}  // namespace norvane
