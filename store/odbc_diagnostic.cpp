/*
 * Gives callers an error to report whatever the driver says: the handle's first diagnostic record,
 * or a general state and a fixed sentence when none can be read.
 */
#include "store/odbc_diagnostic.h"

#include <sql.h>
#include <sqlext.h>

namespace norvane {
namespace {

constexpr SQLSMALLINT kMessageBufferBytes = 520;

}  // namespace

OdbcDiagnostic ReadOdbcDiagnostic(short handleType, void* handle) {
  OdbcDiagnostic diagnostic;
  SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
  SQLCHAR message[kMessageBufferBytes] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  // A message too long for the buffer arrives cut, with SQL_SUCCESS_WITH_INFO, which SQL_SUCCEEDED
  // accepts.
  const SQLRETURN result =
      SQLGetDiagRec(handleType, handle, 1, state, &native, message, kMessageBufferBytes, &length);
  if (SQL_SUCCEEDED(result)) {
    diagnostic.nativeError = native;
    diagnostic.state = reinterpret_cast<const char*>(state);
    diagnostic.message = reinterpret_cast<const char*>(message);
  } else {
    diagnostic.state = "HY000";
    diagnostic.message = "The ODBC driver gave no reason.";
  }
  return diagnostic;
}

}  // namespace norvane
