#pragma once
// One top-level subcommand of norvane-cli ("trackers", "history", "device", ...).
// Each lives in its own <name>_command.cpp and is listed once in main.cpp.
#include <ostream>
#include <string>
#include <vector>

namespace norvane::cli {

struct CliCommand {
  const char* name;
  const char* summary;  // one line for `norvane-cli --help`
  // Runs with the arguments after the subcommand's name. Returns the exit code:
  // 0 on success; otherwise it has printed a one-line error to `err`.
  int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

}  // namespace norvane::cli
