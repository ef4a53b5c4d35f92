// How failures read from the two drivers are sorted: the texts below are what
// the SQLite and PostgreSQL drivers gave for each situation.
#include "store/odbc_failure.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

// Checks how ClassifyOdbcFailure sorts a driver error into a lost connection, a refused row or a
// refused database, and how OdbcFailureLine puts an error text on one line. Each table row becomes
// a CGOdbcEx with the driver's code and full text, since the SQL state is found only inside the
// text.
struct Case {
  const char* situation;
  int32_t code;
  const char* message;
  OdbcFailureKind kind;
};

// Neither code nor state is enough alone. The PostgreSQL errors with code 1 differ only by state:
// 22001 refuses the row, 53100 the database. The SQLite errors all carry HY000, so their code
// decides: 19 refuses the row, while 5, 8 and 13 refuse the database.
const Case kCases[] = {
    {"PostgreSQL restarted, first statement", 35,
     "Error:=35\nSql state:=57P01\nFATAL: terminating connection due to administrator command;\nThe connection has been lost",
     OdbcFailureKind::kConnectionLost},
    {"PostgreSQL restarted, next statement", 35, "Error:=35\nSql state:=08S01\nSQLExecDirect unable due to the connection lost",
     OdbcFailureKind::kConnectionLost},
    {"PostgreSQL down at connect", 101, "Error = 101\nSQL state = 08001\nconnection to server failed",
     OdbcFailureKind::kConnectionLost},
    {"PostgreSQL value too long", 1, "Error:=1\nSql state:=22001\nERROR: value too long for type character varying(4);",
     OdbcFailureKind::kRowRefused},
    {"PostgreSQL invalid UTF-8", 1, "Error:=1\nSql state:=22021\nERROR: invalid byte sequence for encoding \"UTF8\": 0xe9;",
     OdbcFailureKind::kRowRefused},
    {"PostgreSQL unique key", 1, "Error:=1\nSql state:=23505\nERROR: duplicate key value violates unique constraint",
     OdbcFailureKind::kRowRefused},
    {"SQLite check constraint", 19, "Error:=19\nSql state:=HY000\n[SQLite]CHECK constraint failed: length(a) <= 4 (19)",
     OdbcFailureKind::kRowRefused},
    {"SQLite locked", 5, "Error:=5\nSql state:=HY000\n[SQLite]database is locked (5)", OdbcFailureKind::kDatabaseRefused},
    {"SQLite disk full", 13, "Error:=13\nSql state:=HY000\n[SQLite]database or disk is full (13)",
     OdbcFailureKind::kDatabaseRefused},
    {"SQLite read-only", 8, "Error:=8\nSql state:=HY000\n[SQLite]attempt to write a readonly database (8)",
     OdbcFailureKind::kDatabaseRefused},
    {"PostgreSQL disk full", 1, "Error:=1\nSql state:=53100\nERROR: could not extend file", OdbcFailureKind::kDatabaseRefused},
};

TEST(OdbcFailure, KindFollowsTheSqlStateAndTheDriversCode) {
  for (const Case& c : kCases) {
    EXPECT_EQ(ClassifyOdbcFailure(CGOdbcEx(CGOdbcEx::kOdbcFailure, c.code, c.message)), c.kind) << c.situation;
  }
  // A misuse error has no driver text and so no SQL state; it must not pass for a lost connection
  // or a bad row.
  EXPECT_EQ(ClassifyOdbcFailure(CGOdbcEx(CGOdbcEx::kMisuse, CGOdbcEx::kNoSuchColumn, "")),
            OdbcFailureKind::kDatabaseRefused);
}

TEST(OdbcFailure, LineJoinsTheDriversLines) {
  // Each of the two line breaks becomes "; " and the rest stays as it was.
  EXPECT_EQ(OdbcFailureLine(CGOdbcEx(CGOdbcEx::kOdbcFailure, 5, "Error:=5\nSql state:=HY000\n[SQLite]database is locked (5)")),
            "Error:=5; Sql state:=HY000; [SQLite]database is locked (5)");
}

}  // namespace
}  // namespace norvane
