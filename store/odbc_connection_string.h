#pragma once
// An ODBC connection string for a database that no DSN describes (a backup
// file, a gateway's database): every value is quoted as ODBC wants it, so a
// path or password holding ";" cannot add or change attributes.
//
// Thread contract: a pure function.
#include <string>
#include <utility>
#include <vector>

namespace norvane {

// "KEY=value;" per attribute, in order; attributes with an empty value are
// left out except DRIVER.
std::string OdbcConnectionString(const std::vector<std::pair<std::string, std::string>>& attributes);

}  // namespace norvane
