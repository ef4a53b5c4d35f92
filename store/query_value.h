#pragma once
// One value from a statement that answers with one: a pragma, a count, a
// maximum. The whole result is read, since some pragmas (incremental_vacuum)
// do their work one result row at a time.
//
// Thread contract: on a connection its caller holds.
#include <cstdint>
#include <string>

#include "store/odbc_connection.h"
#include "store/odbc_statement.h"

namespace norvane {

// The first column of the first row; empty when there is no row or it is NULL.
std::string QueryValue(OdbcConnection& connection, const std::string& sql, const SqlParams& params = {});
// The same as a number; 0 when empty.
int64_t QueryNumber(OdbcConnection& connection, const std::string& sql, const SqlParams& params = {});

}  // namespace norvane
