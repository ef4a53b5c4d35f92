#pragma once
// Walks the distinct IMEIs of a gpslog table by index seeks (one per IMEI),
// where `select distinct` would read every index entry of a large log.
//
// Thread contract: on a connection its caller holds.
#include <functional>
#include <string>

#include "store/odbc_connection.h"

namespace norvane {

// Calls `visit` for each IMEI with rows in `table` (gpslog or one of its
// partitions), in ascending order. `visit` may delete rows.
void ForEachLoggedImei(OdbcConnection& connection, const std::string& table,
                       const std::function<void(const std::string& imei)>& visit);

}  // namespace norvane
