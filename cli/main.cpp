// norvane-cli: the operator's command line over the same core as the desktop program.
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "cli/cli_command.h"

namespace norvane::cli {
// Each subcommand's table entry, defined in its own file.
extern const CliCommand kTrackersCommand;
extern const CliCommand kCommandsCommand;
extern const CliCommand kNodesCommand;
extern const CliCommand kHistoryCommand;
extern const CliCommand kExportKmlCommand;
extern const CliCommand kExportCommand;
extern const CliCommand kDeviceCommand;
extern const CliCommand kEpoCommand;
extern const CliCommand kDbCommand;
}  // namespace norvane::cli

namespace {

using norvane::cli::CliCommand;

const CliCommand kCommands[] = {
    norvane::cli::kTrackersCommand,
    norvane::cli::kCommandsCommand,
    norvane::cli::kNodesCommand,
    norvane::cli::kHistoryCommand,
    norvane::cli::kExportKmlCommand,
    norvane::cli::kExportCommand,
    norvane::cli::kDeviceCommand,
    norvane::cli::kEpoCommand,
    norvane::cli::kDbCommand,
};

void PrintUsage(std::ostream& out) {
  out << "usage: norvane-cli COMMAND [ARGS...]\n       norvane-cli COMMAND --help\n\ncommands:\n";
  for (const CliCommand& command : kCommands) {
    out << "  " << command.name << "\t" << command.summary << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    PrintUsage(std::cout);
    return args.empty() ? 2 : 0;
  }
  for (const CliCommand& command : kCommands) {
    if (args[0] == command.name) {
      return command.run(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
    }
  }
  std::cerr << "norvane-cli: unknown command '" << args[0] << "' (see norvane-cli --help)\n";
  return 2;
}
