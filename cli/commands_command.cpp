// norvane-cli commands send|list|cancel: GPRS commands as stored objects. A
// command sent here waits in the database; the running server or desktop that
// holds the tracker's connection delivers it, now or with the answer to the
// tracker's next report, until its time to live runs out.
#include <algorithm>
#include <ctime>
#include <ostream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "cli/cli_command.h"
#include "cli/store_cli_support.h"
#include "protocol/commands/gprs_command_texts.h"
#include "protocol/commands/number_range.h"
#include "settings/settings.h"
#include "store/command_table.h"
#include "store/database_status.h"
#include "store/tracker_registry.h"

namespace norvane::cli {
namespace {

// Works on stored commands through the database alone and never talks to a tracker. RunCommands
// checks the action, parses the remaining words with the options that action accepts, and calls
// Send, List or Cancel. What can be judged from the words alone is checked before the store is
// opened. Bad input is thrown as std::invalid_argument inside RunReportingErrors, so the three
// actions themselves return only 0.
constexpr const char* kUsage =
    "usage: norvane-cli commands send NAME TEXT [--ttl SECONDS]\n"
    "       norvane-cli commands list [NAME] [--csv]\n"
    "       norvane-cli commands cancel ID\n"
    "  send    stores a GPRS command for the tracker NAME and prints its id; the running\n"
    "          service sends it at once when the tracker is connected, else with the\n"
    "          answer to its next report. TEXT is $0,IMEI! $1,IMEI,SECONDS! $2,IMEI!\n"
    "          or $3,IMEI,SECONDS!\n"
    "  --ttl   seconds after which an unsent command expires (default: the COMMANDTTL setting)\n"
    "  list    the newest commands, of NAME or of every tracker, with their state\n"
    "  cancel  cancels a command that is still queued\n";

constexpr size_t kListedCommands = 1000;
// Stored with each command sent from here and shown in the Origin column of the list.
constexpr const char* kOrigin = "cli";

int64_t ParseTtl(const std::string& text) {
  // The limit of 8 digits keeps stoll from overflowing. Text that is not a plain number, such as
  // "90s" or "-5", becomes 0, which lies below the range's start of 1, so the one range check
  // below refuses both kinds of mistake.
  const bool digits = !text.empty() && text.size() <= 8 && text.find_first_not_of("0123456789") == std::string::npos;
  const int64_t seconds = digits ? std::stoll(text) : 0;
  if (!commands::kCommandTtlSecondsRange.Contains(seconds)) {
    throw std::invalid_argument("--ttl takes a number of seconds from 1 to " +
                                std::to_string(commands::kCommandTtlSecondsRange.max));
  }
  return seconds;
}

int64_t ParseId(const std::string& text) {
  // Eighteen digits always fit in int64_t, whose largest value has nineteen, so stoll can't throw
  // its own out-of-range error.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw std::invalid_argument("'" + text + "' is not a command id (see norvane-cli commands list)");
  }
  return std::stoll(text);
}

int Send(const ParsedOptions& options, std::ostream& out, std::ostream& err) {
  if (options.positional.size() != 2) throw std::invalid_argument("send takes a tracker name and a command text");
  const std::string& text = options.positional[1];
  const auto parsed = commands::ParseGprsCommand(text);
  // The parser returns either a description of the problem or the parsed command; the std::get
  // below relies on the first case having left here.
  if (const auto* problem = std::get_if<std::string>(&parsed)) throw std::invalid_argument("'" + text + "': " + *problem);
  const commands::GprsCommand& command = std::get<commands::GprsCommand>(parsed);
  // --ttl wins over the setting, and the settings are loaded only when it is absent.
  const int64_t ttl = options.Value("--ttl") ? ParseTtl(*options.Value("--ttl")) : LoadSettings().commandTtlSeconds;

  const std::unique_ptr<ConnectionPool> pool = OpenStoreForCli(err);
  TrackerRegistry registry(*pool);
  registry.Load();
  const TrackerRecord tracker = NamedTracker(registry, options.positional[0]);
  // Refused before anything is stored, since a queued GPRS command is of no use to a tracker that
  // takes SMS only.
  if (tracker.trackerType == kTrackerKv220Sms) {
    throw std::invalid_argument("tracker '" + tracker.name + "' is a KV-220-SMS: it takes commands by SMS only");
  }
  // The text carries an IMEI of its own, while the row is filed under the tracker's. For a tracker
  // with IMEI 356000000000001, "$2,356000000000002!" is refused here; otherwise one tracker would
  // be sent a command addressed to another.
  if (command.imei != tracker.imei) {
    throw std::invalid_argument("the command names IMEI " + command.imei + ", but tracker '" + tracker.name +
                                "' has IMEI " + tracker.imei);
  }
  CommandTable table(*pool);
  // The text is stored as typed, with the mode taken from its parsed form. The id is printed alone
  // on its line, ready to be passed to cancel.
  out << table.Add(tracker.imei, text, command.mode, kOrigin, ttl, std::time(nullptr)).id << "\n";
  return 0;
}

int List(const ParsedOptions& options, std::ostream& out, std::ostream& err) {
  if (options.positional.size() > 1) throw std::invalid_argument("list takes at most one tracker name");
  const std::unique_ptr<ConnectionPool> pool = OpenStoreForCli(err);
  TrackerRegistry registry(*pool);
  registry.Load();
  // An empty IMEI asks Recent for the commands of every tracker.
  const std::string imei = options.positional.empty() ? "" : NamedTracker(registry, options.positional[0]).imei;
  std::unordered_map<std::string, std::string> names;
  // Names are gathered once, so the loop below needs no registry lookup per command. A command
  // whose IMEI is not in the registry is listed under the IMEI itself.
  for (const TrackerRow& tracker : registry.Rows()) names.emplace(tracker.imei, tracker.name);
  std::vector<std::vector<std::string>> rows;
  for (const StoredCommand& command : CommandTable(*pool).Recent(imei, kListedCommands)) {
    const auto name = names.find(command.imei);
    rows.push_back({std::to_string(command.id), name != names.end() ? name->second : command.imei, command.text,
                    CommandStateText(command.state), command.origin, LocalTimeText(command.created),
                    LocalTimeText(command.sent), LocalTimeText(command.expires)});
  }
  PrintRows(out, {"Id", "Tracker", "Command", "State", "Origin", "Created", "Sent", "Expires"}, rows,
            options.flags.count("--csv") > 0);
  return 0;
}

int Cancel(const ParsedOptions& options, std::ostream& out, std::ostream& err) {
  if (options.positional.size() != 1) throw std::invalid_argument("cancel takes one command id");
  const int64_t id = ParseId(options.positional[0]);
  const std::unique_ptr<ConnectionPool> pool = OpenStoreForCli(err);
  CommandTable table(*pool);
  const std::string name = "command " + std::to_string(id);
  // The move is tried first and names the state it expects. Reading the state beforehand would
  // leave a gap in which a running service could send the command.
  if (!table.Move(id, CommandState::kQueued, CommandState::kCancelled, std::time(nullptr))) {
    // Reached only after a refused move, to tell an unknown id from a command that has left the
    // queue.
    const std::optional<StoredCommand> command = table.Find(id);
    if (!command) throw std::invalid_argument("no " + name + " (see norvane-cli commands list)");
    throw std::invalid_argument(name + " is " + CommandStateText(command->state) +
                                ": only a queued command can be cancelled");
  }
  out << "Cancelled " << name << "\n";
  return 0;
}

int RunCommands(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Usage that was asked for goes to `out` with code 0; a missing action is an error, so the same
  // text goes to `err` with code 2.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  const std::string action = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  return RunReportingErrors("commands", err, [&] {
    // Comes before the search for --help, so an unknown action is reported even with --help after
    // it. It also lets the last return below stand for cancel without a test.
    if (action != "send" && action != "list" && action != "cancel") {
      throw std::invalid_argument("unknown action '" + action + "' (send, list or cancel)");
    }
    // Looked for before ParseOptions, which is not told of --help.
    if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
      out << kUsage;
      return 0;
    }
    // Each action is given its own options only: --ttl, which takes a value, for send, and the
    // flag --csv for list.
    const ParsedOptions options =
        ParseOptions(rest, action == "send" ? std::set<std::string>{"--ttl"} : std::set<std::string>{},
                     action == "list" ? std::set<std::string>{"--csv"} : std::set<std::string>{});
    if (action == "send") return Send(options, out, err);
    if (action == "list") return List(options, out, err);
    return Cancel(options, out, err);
  });
}

}  // namespace

// A const object at namespace scope has internal linkage by default; this earlier extern
// declaration is what lets main.cpp link to it.
extern const CliCommand kCommandsCommand;  // listed in main.cpp's table
const CliCommand kCommandsCommand = {"commands", "send, list or cancel stored GPRS commands", &RunCommands};

}  // namespace norvane::cli
