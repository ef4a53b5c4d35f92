// norvane-cli db retention [DAYS|default] [--tracker NAME]: the retention
// setting lives in the database, so one command sets it for every program
// and node on it; their background passes pick it up on their next run.
#include "cli/db_retention_command.h"

#include <optional>
#include <stdexcept>

#include "cli/store_cli_support.h"
#include "store/retention_policy.h"
#include "store/tracker_registry.h"

namespace norvane::cli {
namespace {

std::string WindowText(int64_t days) {
  return days == 0 ? "history kept for ever" : "history older than " + std::to_string(days) + " days removed";
}

void Show(const RetentionPolicy& policy, const TrackerRegistry& registry, std::ostream& out) {
  out << kRetentionSettingName << ": " << policy.days << " (" << WindowText(policy.days) << ")\n";
  for (const auto& [imei, days] : policy.trackers) {
    const std::optional<TrackerRecord> tracker = registry.FindByImei(imei);
    out << "  tracker " << (tracker ? tracker->name + " (" + imei + ")" : imei + " (not registered)") << ": " << days
        << " (" << WindowText(days) << ")\n";
  }
}

}  // namespace

int RunRetention(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunReportingErrors("db retention", err, [&] {
    const ParsedOptions options = ParseOptions(args, {"--tracker"}, {});
    if (options.positional.size() > 1) {
      throw std::invalid_argument("give one number of days: db retention [DAYS|default] [--tracker NAME]");
    }
    const std::string* trackerName = options.Value("--tracker");
    const std::optional<std::string> value =
        options.positional.empty() ? std::nullopt : std::optional(options.positional.front());
    if (trackerName && !value) throw std::invalid_argument("give the days for the tracker, or default");
    // Checked before the database is opened: a typing error changes nothing.
    std::optional<int64_t> days;
    if (value && !(trackerName && *value == "default")) days = ParseRetentionDays(*value);

    const std::unique_ptr<ConnectionPool> pool = OpenStoreForCli(err);
    TrackerRegistry registry(*pool);
    registry.Load();
    PooledConnection connection = pool->Acquire();
    if (trackerName) {
      SaveTrackerRetentionDays(*connection, NamedTracker(registry, *trackerName).imei, days);
    } else if (days) {
      SaveRetentionDays(*connection, *days);
    }
    Show(LoadRetentionPolicy(*connection), registry, out);
    return 0;
  });
}

}  // namespace norvane::cli
