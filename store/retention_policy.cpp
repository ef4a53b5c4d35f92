/*
 * Turns stored or typed day counts into a cutoff time per tracker, and saves and counts by the
 * same rules. Loading builds a RetentionPolicy from two tables; DaysOf picks the override or the
 * default, and CutoffOf makes a time of it. Stored text passes the same parser as typed text, but
 * there a bad value becomes 0 instead of an exception.
 */
#include "store/retention_policy.h"

#include <memory>
#include <stdexcept>

#include "store/gpslog_imeis.h"
#include "store/odbc_statement.h"
#include "store/users_table.h"

namespace norvane {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMostDays = 36525;  // 100 years: anything longer is a typing error, not a policy

int64_t DaysOfText(const std::string& text) {
  try {
    return ParseRetentionDays(text);
  } catch (const std::invalid_argument&) {
    return 0;  // a value some other program wrote badly keeps history rather than removing it
  }
}

}  // namespace

int64_t RetentionPolicy::DaysOf(const std::string& imei) const {
  // The map's keys were trimmed on loading, so the lookup trims too. An override of 0 is found
  // like any other and wins over a finite default.
  const auto found = trackers.find(TrimBlanks(imei));
  return found == trackers.end() ? days : found->second;
}

std::optional<int64_t> RetentionPolicy::CutoffOf(const std::string& imei, std::time_t now) const {
  const int64_t keep = DaysOf(imei);
  if (keep == 0) return std::nullopt;
  // With now at 1000000 and 7 days, the cutoff is 1000000 - 604800 = 395200. The queries compare
  // with "<", so a row received exactly then stays.
  return static_cast<int64_t>(now) - keep * kSecondsPerDay;
}

bool RetentionPolicy::KeepsAnythingForEver() const {
  // The default counts even when each tracker has an override. A true answer stops the sweeper
  // from dropping whole months.
  if (days == 0) return true;
  for (const auto& [imei, keep] : trackers) {
    if (keep == 0) return true;
  }
  return false;
}

int64_t ParseRetentionDays(const std::string& text) {
  const std::string trimmed = TrimBlanks(text);
  // The length is tested before std::stoll runs, so the number cannot overflow, and the digit test
  // refuses signs and decimals. "036525" passes, "36526" does not.
  if (trimmed.empty() || trimmed.size() > 6 || trimmed.find_first_not_of("0123456789") != std::string::npos ||
      std::stoll(trimmed) > kMostDays) {
    throw std::invalid_argument(std::string(kRetentionSettingName) + " takes a whole number of days from 0 (keep " +
                                "history for ever) to " + std::to_string(kMostDays) + ", not '" + text + "'");
  }
  return std::stoll(trimmed);
}

RetentionPolicy LoadRetentionPolicy(OdbcConnection& connection) {
  RetentionPolicy policy;
  std::unique_ptr<OdbcStatement> setting = connection.CreateStatement();
  setting->Execute("select value from store_settings where name = ?", {std::string(kRetentionSettingName)});
  // Without a stored row, days stays 0 and history is kept.
  if (setting->Bind() && setting->FetchFirst()) policy.days = DaysOfText(setting->GetValue(0));

  std::unique_ptr<OdbcStatement> trackers = connection.CreateStatement();
  trackers->Execute("select imei, days from tracker_retention");
  if (!trackers->Bind()) return policy;
  for (bool more = trackers->FetchFirst(); more; more = trackers->FetchNext()) {
    policy.trackers[TrimBlanks(trackers->GetValue(0))] = DaysOfText(trackers->GetValue(1));
  }
  return policy;
}

// Stores the number as given; one outside 0 to 36525 reads back as 0.
void SaveRetentionDays(OdbcConnection& connection, int64_t days) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  statement->Execute(
      "insert into store_settings (name, value) values (?, ?) on conflict (name) do update set value = excluded.value",
      {std::string(kRetentionSettingName), std::to_string(days)});
}

// No value deletes the row, so the tracker follows the default again; 0 stores an override that
// keeps its history for ever.
void SaveTrackerRetentionDays(OdbcConnection& connection, const std::string& imei, std::optional<int64_t> days) {
  std::unique_ptr<OdbcStatement> statement = connection.CreateStatement();
  if (!days) {
    statement->Execute("delete from tracker_retention where imei = ?", {TrimBlanks(imei)});
    return;
  }
  statement->Execute(
      "insert into tracker_retention (imei, days) values (?, ?) on conflict (imei) do update set days = excluded.days",
      {TrimBlanks(imei), *days});
}

std::map<std::string, int64_t> CountExpiredRows(OdbcConnection& connection, const RetentionPolicy& policy,
                                                std::time_t now) {
  std::map<std::string, int64_t> expired;
  std::unique_ptr<OdbcStatement> count = connection.CreateStatement();
  // The same condition as the sweeper's delete, so that the count matches what a pass at the same
  // `now` would remove.
  count->Prepare("select count(*) from gpslog where imei = ? and receive_time_long < ?");
  ForEachLoggedImei(connection, "gpslog", [&](const std::string& imei) {
    const std::optional<int64_t> cutoff = policy.CutoffOf(imei, now);
    if (!cutoff) return;
    count->ExecutePrepared({imei, *cutoff});
    if (!count->Bind() || !count->FetchFirst()) return;
    if (const int64_t rows = std::stoll(count->GetValue(0)); rows > 0) expired[imei] = rows;
  });
  return expired;
}

}  // namespace norvane
