#pragma once
// Process-wide settings of the SQLite library, made before its first use.

namespace norvane {

// SQLite counts every allocation under one process-wide lock, for memory
// statistics nothing here reads; while the intake stores tens of thousands of
// reports a second that lock takes about 2 % of its CPU. Call first
// thing in main: once the library is in use the call changes nothing.
void SkipSqliteMemoryStatistics();

}  // namespace norvane
