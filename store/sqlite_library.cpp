/*
 * Turns SQLite's allocation counters off for the whole process.
 */
#include "store/sqlite_library.h"

#include <sqlite3.h>

namespace norvane {

void SkipSqliteMemoryStatistics() { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }

}  // namespace norvane
