#pragma once
// How long the position log keeps history: one number of days for every
// tracker (0 = for ever, the default), and a per-tracker override keyed by
// IMEI, since gpslog rows are. Both live in the database rather than in one
// machine's settings, so that every program on the database, on every node,
// removes the same rows.
//
// Thread contract: on a connection its caller holds.
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "store/odbc_connection.h"

namespace norvane {

// The setting's name in messages and in table store_settings.
inline constexpr const char* kRetentionSettingName = "retention_days";

struct RetentionPolicy {
  int64_t days = 0;                         // every tracker without an override; 0 = keep for ever
  std::map<std::string, int64_t> trackers;  // trimmed IMEI -> days (0 = keep for ever)

  int64_t DaysOf(const std::string& imei) const;
  // Rows of `imei` received before this time are expired; nothing when it keeps history for ever.
  std::optional<int64_t> CutoffOf(const std::string& imei, std::time_t now) const;
  bool KeepsAnythingForEver() const;
};

// A whole number of days, 0 or more. Throws std::invalid_argument naming the
// setting for a negative number, text, or a number past 100 years.
int64_t ParseRetentionDays(const std::string& text);

RetentionPolicy LoadRetentionPolicy(OdbcConnection& connection);
void SaveRetentionDays(OdbcConnection& connection, int64_t days);
// Sets or (nothing) removes the override of one tracker.
void SaveTrackerRetentionDays(OdbcConnection& connection, const std::string& imei, std::optional<int64_t> days);

// What the policy removes at `now`: expired rows per IMEI (trackers with none left out).
std::map<std::string, int64_t> CountExpiredRows(OdbcConnection& connection, const RetentionPolicy& policy,
                                                std::time_t now);

}  // namespace norvane
