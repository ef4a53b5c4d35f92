#pragma once
// One ODBC connection to a data source, on unixODBC.
//
// Thread contract: one thread at a time (a connection may move between threads,
// as the pool hands it out, but is never used by two at once).
#include <map>
#include <memory>
#include <string>

namespace norvane {

class OdbcStatement;

class OdbcConnection {
 public:
  OdbcConnection();  // allocates the ODBC environment (ODBC 3 behaviour)
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  // Disconnects first, then connects with the three texts. Throws CGOdbcEx with
  // the text "Error = %i\nSQL state = %s\n%s" when the driver refuses.
  void Connect(const std::string& dataSource, const std::string& user, const std::string& password);
  // Disconnects first, then connects without a data source: `connectionString`
  // names the driver and its settings ("DRIVER={SQLite3};Database=/x.db"), for
  // a database that another program's configuration describes. Throws like Connect.
  void ConnectWithString(const std::string& connectionString);
  void Disconnect();
  bool IsConnected() const { return connection_ != nullptr; }

  // A new statement on this connection; the caller owns it and destroys it
  // before the connection.
  std::unique_ptr<OdbcStatement> CreateStatement();

  // A statement prepared once for `sql` and kept with the connection, so that
  // a statement run again and again (storing reports) is parsed only once.
  // Valid until Disconnect; run it with ExecutePrepared.
  OdbcStatement& PreparedStatement(const std::string& sql);

  // Transactions: statements commit one by one (autocommit) until Begin; Commit
  // and Rollback end the transaction and return to autocommit.
  void BeginTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return inTransaction_; }

  // SQL_DRIVER_NAME of the connected driver, or "unknown".
  const std::string& DriverName() const { return driverName_; }
  // True when the driver is the PostgreSQL one (schema statements differ slightly).
  bool IsPostgreSql() const;
  const std::string& LastError() const { return lastError_; }

 private:
  // Allocates the connection handle, runs `connect` on it and reads the driver's name.
  template <typename ConnectCall>
  void ConnectBy(ConnectCall connect);
  [[noreturn]] void ThrowConnectionError(bool releaseHandle);
  void EndTransaction(bool commit);

  std::map<std::string, std::unique_ptr<OdbcStatement>, std::less<>> prepared_;
  void* environment_ = nullptr;  // SQLHENV
  void* connection_ = nullptr;   // SQLHDBC, null while not connected
  bool inTransaction_ = false;
  std::string lastError_;
  std::string driverName_ = "unknown";
};

}  // namespace norvane
