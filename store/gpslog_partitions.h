#pragma once
// PostgreSQL keeps gpslog as a table partitioned by arrival month
// (receive_time_long, UTC months), so that retention drops a whole month
// instead of deleting millions of rows. Partitions are made a few months
// ahead; a row outside every month (a clock far off) lands in gpslog_default.
//
// A unique index on a partitioned table must contain the partition key, and
// two copies of a resent report arrive at different times; so each partition
// carries the unique key of its own, and a resend is stored once unless the
// two copies straddle a month's end. In a log partitioned by this version the
// key is (imei, gps_time_long, report_key), which serves the tracker-time
// queries as well: beside gpslog's (imei, receive_time_long), every stored row
// updates two indexes. A log partitioned before keeps its layout: the key
// (imei, report_key) in each partition and gpslog's own (imei, gps_time_long).
//
// Thread contract: on a connection its caller holds, PostgreSQL only.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "store/gpslog_insert.h"
#include "store/odbc_connection.h"

namespace norvane {

inline constexpr int kGpslogMonthsAhead = 2;

struct GpslogPartition {
  std::string table;
  // Receive times [from, to); none for gpslog_default, which takes any time.
  std::optional<int64_t> from;
  std::optional<int64_t> to;
};

bool IsGpslogPartitioned(OdbcConnection& connection);

// The layout of a partitioned gpslog (see above): kOwnIndex when gpslog has
// the tracker-time index of a log partitioned before.
GpslogKey PartitionKeyOfGpslog(OdbcConnection& connection);

// Turns an ordinary gpslog into the partitioned one, moving its rows, inside
// the caller's transaction.
void PartitionGpslog(OdbcConnection& connection, std::time_t now);

// The partitions of this month and kGpslogMonthsAhead months after it,
// inside the caller's transaction, which should hold schema_version locked
// (as the schema's own start-up does) so that two programs do not race.
void EnsureGpslogMonths(OdbcConnection& connection, std::time_t now);

std::vector<GpslogPartition> GpslogPartitions(OdbcConnection& connection);

// Drops one month. Gives up (false) rather than wait when a long query holds
// the table, since every insert would queue behind the waiting drop.
bool DropGpslogPartition(OdbcConnection& connection, const GpslogPartition& partition);

}  // namespace norvane
