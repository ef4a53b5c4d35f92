#pragma once
// What a failed database statement says about what to do next: try again on a
// new connection, look for the one row the database refuses, or give up on the
// whole piece of work because the database itself refuses (locked, full,
// read-only, gone).
//
// Thread contract: pure functions, safe on any thread.
#include <string>

#include "store/cg_odbc_ex.h"

namespace norvane {

enum class OdbcFailureKind {
  kConnectionLost,  // the server ended the session (restart, network): a new connection may work
  kRowRefused,      // a value broke a column's type or a constraint: the other rows may be fine
  kDatabaseRefused, // everything else: every row would fail the same way now
};

OdbcFailureKind ClassifyOdbcFailure(const CGOdbcEx& error);

// The five-character SQLSTATE of a driver's failure ("23505"), empty when it gave none.
std::string SqlStateOf(const CGOdbcEx& error);

// The error's text on one line, for a log ("SQL state = 22001; ERROR: value too long ...").
std::string OdbcFailureLine(const CGOdbcEx& error);

}  // namespace norvane
