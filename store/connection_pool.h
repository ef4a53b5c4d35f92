#pragma once
// Cheap connections for "one connection per piece of work".
//
// Every piece of database work takes a connection from the pool and gives it
// back when done, so storing one report costs no connect (no file open, no
// TCP handshake): idle connections stay connected for the next caller.
// A connection whose work ended in an exception, or that is returned inside an
// open transaction, is rolled back and dropped instead of reused.
//
// Thread contract: Acquire() may be called from any thread at once; each
// PooledConnection is used by one thread at a time and may be released on any.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/odbc_connection.h"

namespace norvane {

inline constexpr const char* kDefaultDataSourceName = "KV310DB";

// Where to connect: the data source name and its credentials (empty for the
// embedded database; a PostgreSQL data source may carry them itself).
struct DataSource {
  std::string name = kDefaultDataSourceName;
  std::string user;
  std::string password;
};

class ConnectionPool;

// What a pool's connections are for. Reading history through a memory map of
// the embedded database spares a copy of every page a query visits, but every
// page the process touches then counts in its resident memory: a process that
// only stores reports keeps to the driver's small page cache instead.
enum class SessionUse { kQueries, kStoringOnly };

// A borrowed, connected OdbcConnection; goes back to its pool on destruction.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&& other) noexcept;
  PooledConnection& operator=(PooledConnection&&) = delete;
  PooledConnection(const PooledConnection&) = delete;
  ~PooledConnection();

  OdbcConnection& operator*() const { return *connection_; }
  OdbcConnection* operator->() const { return connection_.get(); }

 private:
  friend class ConnectionPool;
  PooledConnection(ConnectionPool* pool, std::unique_ptr<OdbcConnection> connection);

  ConnectionPool* pool_;
  std::unique_ptr<OdbcConnection> connection_;
  int uncaughtAtStart_;
};

class ConnectionPool {
 public:
  static constexpr size_t kMaxIdleConnections = 16;

  explicit ConnectionPool(DataSource source, size_t maxIdle = kMaxIdleConnections,
                          SessionUse use = SessionUse::kQueries);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // An idle connection, or a new one (throws CGOdbcEx when connecting fails).
  PooledConnection Acquire();
  // Disconnects every idle connection (for example before the file is replaced).
  void Clear();

  const DataSource& source() const { return source_; }
  size_t IdleCount() const;

 private:
  friend class PooledConnection;
  void Release(std::unique_ptr<OdbcConnection> connection, bool reusable);

  const DataSource source_;
  const size_t maxIdle_;
  const SessionUse use_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<OdbcConnection>> idle_;
};

}  // namespace norvane
