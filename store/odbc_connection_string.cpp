#include "store/odbc_connection_string.h"

namespace norvane {
namespace {

// A value that holds a separator or a brace is braced (ODBC's quoting, a
// closing brace doubled); so is one with spaces at its ends, which the driver
// manager would trim.
std::string Attribute(const std::string& key, const std::string& value) {
  const bool plain =
      value.find_first_of(";{}=") == std::string::npos && (value.empty() || (value.front() != ' ' && value.back() != ' '));
  if (plain) return key + "=" + value + ";";
  std::string braced = "{";
  for (const char c : value) braced += c == '}' ? std::string("}}") : std::string(1, c);
  return key + "=" + braced + "};";
}

}  // namespace

std::string OdbcConnectionString(const std::vector<std::pair<std::string, std::string>>& attributes) {
  std::string text;
  for (const auto& [key, value] : attributes) {
    if (!value.empty() || key == "DRIVER") text += Attribute(key, value);
  }
  return text;
}

}  // namespace norvane
