#include "store/odbc_connection.h"

#include <sql.h>
#include <sqlext.h>

#include <mutex>

#include "store/cg_odbc_ex.h"
#include "store/odbc_diagnostic.h"
#include "store/odbc_statement.h"

namespace norvane {
namespace {

constexpr SQLSMALLINT kDriverNameBufferBytes = 256;

SQLHDBC Dbc(void* handle) { return static_cast<SQLHDBC>(handle); }

// Setting up and tearing down ODBC handles runs driver code that is not
// thread-safe: the PostgreSQL driver calls setlocale() while it connects, and
// the driver manager loads and unloads driver libraries as the first
// connection opens and the last one closes. So those steps take turns,
// process-wide. Work on a connected handle (and reusing a pooled one) does not.
std::mutex& DriverSetupMutex() {
  static std::mutex mutex;
  return mutex;
}

SQLCHAR* Text(const std::string& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

}  // namespace

OdbcConnection::OdbcConnection() {
  std::lock_guard lock(DriverSetupMutex());
  SQLHENV environment = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
    throw CGOdbcEx(CGOdbcEx::kOdbcFailure, 0, "Error = 0\nSQL state = HY001\nThe ODBC environment cannot be allocated.");
  }
  SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  environment_ = environment;
}

OdbcConnection::~OdbcConnection() {
  if (inTransaction_ && connection_) SQLEndTran(SQL_HANDLE_DBC, Dbc(connection_), SQL_ROLLBACK);
  Disconnect();
  std::lock_guard lock(DriverSetupMutex());
  SQLFreeHandle(SQL_HANDLE_ENV, environment_);
}

template <typename ConnectCall>
void OdbcConnection::ConnectBy(ConnectCall connect) {
  Disconnect();
  std::lock_guard lock(DriverSetupMutex());
  SQLHDBC connection = SQL_NULL_HDBC;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection))) {
    const OdbcDiagnostic diagnostic = ReadOdbcDiagnostic(SQL_HANDLE_ENV, environment_);
    lastError_ = "Error = " + std::to_string(diagnostic.nativeError) + "\nSQL state = " + diagnostic.state + "\n" +
                 diagnostic.message;
    throw CGOdbcEx(CGOdbcEx::kOdbcFailure, diagnostic.nativeError, lastError_);
  }
  connection_ = connection;
  if (!SQL_SUCCEEDED(connect(connection))) ThrowConnectionError(true);

  SQLCHAR name[kDriverNameBufferBytes] = {};
  SQLSMALLINT length = 0;
  driverName_ = SQL_SUCCEEDED(SQLGetInfo(connection, SQL_DRIVER_NAME, name, sizeof name, &length))
                    ? std::string(reinterpret_cast<const char*>(name))
                    : std::string("unknown");
  lastError_.clear();
}

void OdbcConnection::Connect(const std::string& dataSource, const std::string& user, const std::string& password) {
  ConnectBy([&](SQLHDBC connection) {
    return SQLConnect(connection, Text(dataSource), SQL_NTS, Text(user), SQL_NTS, Text(password), SQL_NTS);
  });
}

void OdbcConnection::ConnectWithString(const std::string& connectionString) {
  ConnectBy([&](SQLHDBC connection) {
    return SQLDriverConnect(connection, nullptr, Text(connectionString), SQL_NTS, nullptr, 0, nullptr,
                            SQL_DRIVER_NOPROMPT);
  });
}

void OdbcConnection::ThrowConnectionError(bool releaseHandle) {
  const OdbcDiagnostic diagnostic = ReadOdbcDiagnostic(SQL_HANDLE_DBC, connection_);
  lastError_ = "Error = " + std::to_string(diagnostic.nativeError) + "\nSQL state = " + diagnostic.state + "\n" +
               diagnostic.message;
  if (releaseHandle) {  // a connection that failed to connect is of no further use
    SQLFreeHandle(SQL_HANDLE_DBC, connection_);
    connection_ = nullptr;
  }
  throw CGOdbcEx(CGOdbcEx::kOdbcFailure, diagnostic.nativeError, lastError_);
}

void OdbcConnection::Disconnect() {
  prepared_.clear();  // statements go before their connection
  if (connection_) {
    std::lock_guard lock(DriverSetupMutex());
    if (!SQL_SUCCEEDED(SQLDisconnect(Dbc(connection_)))) {
      // The SQLite driver refuses to disconnect while it counts a transaction
      // that the database already rolled back by itself (a full disk), and
      // refuses that rollback too. A transaction of its own lets the
      // rollback, and so the disconnect, through: otherwise the handle, its
      // files and its memory would stay open for good.
      SQLHSTMT statement = SQL_NULL_HSTMT;
      if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, Dbc(connection_), &statement))) {
        SQLExecDirect(statement, Text("begin"), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
      }
      SQLEndTran(SQL_HANDLE_DBC, Dbc(connection_), SQL_ROLLBACK);
      SQLDisconnect(Dbc(connection_));
    }
    SQLFreeHandle(SQL_HANDLE_DBC, connection_);
  }
  connection_ = nullptr;
  inTransaction_ = false;
  lastError_.clear();
  driverName_ = "unknown";
}

std::unique_ptr<OdbcStatement> OdbcConnection::CreateStatement() {
  return std::make_unique<OdbcStatement>(connection_);
}

OdbcStatement& OdbcConnection::PreparedStatement(const std::string& sql) {
  auto found = prepared_.find(sql);
  if (found == prepared_.end()) {
    auto statement = CreateStatement();
    statement->Prepare(sql);
    found = prepared_.emplace(sql, std::move(statement)).first;
  }
  return *found->second;
}

void OdbcConnection::BeginTransaction() {
  const SQLRETURN result = SQLSetConnectAttr(Dbc(connection_), SQL_ATTR_AUTOCOMMIT,
                                             reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
  if (!SQL_SUCCEEDED(result)) ThrowConnectionError(false);
  inTransaction_ = true;
}

void OdbcConnection::Commit() { EndTransaction(true); }
void OdbcConnection::Rollback() { EndTransaction(false); }

void OdbcConnection::EndTransaction(bool commit) {
  if (!inTransaction_) return;
  const SQLRETURN ended = SQLEndTran(SQL_HANDLE_DBC, Dbc(connection_), commit ? SQL_COMMIT : SQL_ROLLBACK);
  if (!SQL_SUCCEEDED(ended)) ThrowConnectionError(false);  // still in the transaction: the caller rolls back
  inTransaction_ = false;
  const SQLRETURN restored = SQLSetConnectAttr(Dbc(connection_), SQL_ATTR_AUTOCOMMIT,
                                               reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
  if (!SQL_SUCCEEDED(restored)) ThrowConnectionError(false);
}

bool OdbcConnection::IsPostgreSql() const { return driverName_.find("psqlodbc") != std::string::npos; }

}  // namespace norvane
