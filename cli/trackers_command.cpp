// norvane-cli trackers list|add|edit|remove: the tracker registry from the
// command line, with the registry's own checks and messages.
#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "cli/store_cli_support.h"
#include "platform/number_text.h"
#include "store/tracker_registry.h"
#include "store/users_table.h"

namespace norvane::cli {
namespace {

constexpr const char* kUsage =
    "usage: norvane-cli trackers list [--csv]\n"
    "       norvane-cli trackers add --name NAME --imei IMEI [FIELDS]\n"
    "       norvane-cli trackers edit NAME [FIELDS]   (fields not given stay as they are)\n"
    "       norvane-cli trackers remove NAME\n"
    "fields:\n"
    "  --name NAME             tracker name (unique)\n"
    "  --imei IMEI             the tracker's IMEI (unique)\n"
    "  --prefix +CODE          country code of the SIM, e.g. +886\n"
    "  --phone NUMBER          phone number without the country code\n"
    "  --icon 0-9              map icon\n"
    "  --type kv310|kv220-gprs|kv220-sms   model (default kv310)\n"
    "  --default-number NUMBER default return phone number\n"
    "  --default on|off        whether the default return number is enabled\n";

constexpr int kMaxIcon = 9;

const std::set<std::string> kFieldOptions = {"--name",  "--imei", "--prefix",         "--phone",
                                             "--icon",  "--type", "--default-number", "--default"};

int32_t ParseType(const std::string& text) {
  if (text == "kv220-gprs" || text == "0") return kTrackerKv220Gprs;
  if (text == "kv220-sms" || text == "1") return kTrackerKv220Sms;
  if (text == "kv310" || text == "2") return kTrackerKv310;
  throw std::invalid_argument("unknown tracker type '" + text + "': use kv310, kv220-gprs or kv220-sms");
}

int32_t ParseIcon(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || ParseLeadingInt(text) > kMaxIcon) {
    throw std::invalid_argument("--icon takes a number from 0 to 9");
  }
  return ParseLeadingInt(text);
}

// Copies the given fields into `tracker`; the others keep their values.
void ApplyFields(const ParsedOptions& options, TrackerRecord& tracker) {
  if (auto v = options.Value("--name")) tracker.name = *v;
  if (auto v = options.Value("--imei")) tracker.imei = *v;
  if (auto v = options.Value("--prefix")) tracker.prefix = *v;
  if (auto v = options.Value("--phone")) tracker.phone = *v;
  if (auto v = options.Value("--icon")) tracker.icon = ParseIcon(*v);
  if (auto v = options.Value("--type")) tracker.trackerType = ParseType(*v);
  if (auto v = options.Value("--default-number")) tracker.defaultNumber = *v;
  if (auto v = options.Value("--default")) {
    if (*v != "on" && *v != "off") throw std::invalid_argument("--default takes on or off");
    tracker.enableDefault = *v == "on" ? 1 : 0;
  }
  if (TrimBlanks(tracker.name).empty()) throw std::invalid_argument("the tracker needs a name (--name)");
  if (TrimBlanks(tracker.imei).empty()) throw std::invalid_argument("the tracker needs an IMEI (--imei)");
}

int Report(const RegistryOutcome& outcome, std::ostream& err) {
  if (outcome.ok) return 0;
  err << "norvane-cli trackers: " << outcome.message << "\n";
  return 1;
}

const std::string& OneName(const ParsedOptions& options, const char* action) {
  if (options.positional.size() != 1) {
    throw std::invalid_argument(std::string(action) + " takes one tracker name (see --help)");
  }
  return options.positional[0];
}

int List(const ParsedOptions& options, const TrackerRegistry& registry, std::ostream& out) {
  std::vector<std::vector<std::string>> rows;
  for (const TrackerRecord& t : registry.Snapshot()) {
    rows.push_back({t.name, t.prefix, t.phone, t.imei, TrackerModelName(t.trackerType), std::to_string(t.icon),
                    t.defaultNumber, t.enableDefault ? "on" : "off"});
  }
  PrintRows(out, {"User", "Country", "Phone", "IMEI", "Model", "Icon", "Default number", "Default"}, rows,
            options.flags.count("--csv") > 0);
  return 0;
}

int RunTrackers(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? err : out) << kUsage;
    return args.empty() ? 2 : 0;
  }
  const std::string action = args[0];
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  return RunReportingErrors("trackers", err, [&] {
    if (action != "list" && action != "add" && action != "edit" && action != "remove") {
      throw std::invalid_argument("unknown action '" + action + "' (list, add, edit or remove)");
    }
    if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
      out << kUsage;
      return 0;
    }
    const ParsedOptions options =
        ParseOptions(rest, action == "list" || action == "remove" ? std::set<std::string>{} : kFieldOptions,
                     action == "list" ? std::set<std::string>{"--csv"} : std::set<std::string>{});
    if (action == "add" && !options.positional.empty()) throw std::invalid_argument("add takes only --options");
    if (action == "list" && !options.positional.empty()) throw std::invalid_argument("list takes no names");
    const std::unique_ptr<ConnectionPool> pool = OpenStoreForCli(err);
    TrackerRegistry registry(*pool);
    registry.Load();
    if (action == "list") return List(options, registry, out);
    if (action == "add") {
      TrackerRecord tracker;
      ApplyFields(options, tracker);
      return Report(registry.Add(tracker), err);
    }
    const TrackerRecord named = NamedTracker(registry, OneName(options, action.c_str()));
    if (action == "remove") return Report(registry.Remove(named.imei), err);
    TrackerRecord changed = named;
    ApplyFields(options, changed);
    return Report(registry.Edit(named.imei, changed), err);
  });
}

}  // namespace

extern const CliCommand kTrackersCommand;  // listed in main.cpp's table
const CliCommand kTrackersCommand = {"trackers", "list, add, edit or remove registered trackers", &RunTrackers};

}  // namespace norvane::cli
