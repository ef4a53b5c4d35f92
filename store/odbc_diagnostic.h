#pragma once
// The first diagnostic record of an ODBC handle, as the error texts need it.
// Internal to the store library.
#include <cstdint>
#include <string>

namespace norvane {

struct OdbcDiagnostic {
  int32_t nativeError = 0;
  std::string state;
  std::string message;
};

// handleType is SQL_HANDLE_ENV, SQL_HANDLE_DBC or SQL_HANDLE_STMT.
OdbcDiagnostic ReadOdbcDiagnostic(short handleType, void* handle);

}  // namespace norvane
