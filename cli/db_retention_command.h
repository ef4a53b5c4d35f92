#pragma once
// norvane-cli db retention: how many days of history the database keeps.
#include <ostream>
#include <string>
#include <vector>

namespace norvane::cli {

int RunRetention(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace norvane::cli
