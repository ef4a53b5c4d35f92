#include "store/connection_pool.h"

#include <exception>
#include <string>
#include <utility>

#include "store/odbc_statement.h"

namespace norvane {
namespace {

// A tracker's day is thousands of scattered rows; 2 GiB is the most the
// SQLite library maps.
constexpr long long kSqliteMmapBytes = 2147418112;

void TuneSession(OdbcConnection& connection, SessionUse use) {
  if (connection.DriverName().find("sqlite") == std::string::npos) return;
  // A batch of reports inserted by one statement journals every page it
  // changes, so that the statement can be undone alone; past a few pages that
  // journal went to a temporary file, one write per page, and cost more than
  // the insert itself.
  connection.CreateStatement()->Execute("pragma temp_store = memory");
  if (use != SessionUse::kQueries) return;
  connection.CreateStatement()->Execute("pragma mmap_size = " + std::to_string(kSqliteMmapBytes));
}

}  // namespace

PooledConnection::PooledConnection(ConnectionPool* pool, std::unique_ptr<OdbcConnection> connection)
    : pool_(pool), connection_(std::move(connection)), uncaughtAtStart_(std::uncaught_exceptions()) {}

PooledConnection::PooledConnection(PooledConnection&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)),
      connection_(std::move(other.connection_)),
      uncaughtAtStart_(other.uncaughtAtStart_) {}

PooledConnection::~PooledConnection() {
  if (!pool_ || !connection_) return;
  // Work that ended in an exception may have left the connection in any state.
  const bool unwinding = std::uncaught_exceptions() > uncaughtAtStart_;
  pool_->Release(std::move(connection_), !unwinding);
}

ConnectionPool::ConnectionPool(DataSource source, size_t maxIdle, SessionUse use)
    : source_(std::move(source)), maxIdle_(maxIdle), use_(use) {}

ConnectionPool::~ConnectionPool() = default;

PooledConnection ConnectionPool::Acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<OdbcConnection> connection = std::move(idle_.back());
      idle_.pop_back();
      return PooledConnection(this, std::move(connection));
    }
  }
  auto connection = std::make_unique<OdbcConnection>();
  connection->Connect(source_.name, source_.user, source_.password);
  TuneSession(*connection, use_);
  return PooledConnection(this, std::move(connection));
}

void ConnectionPool::Release(std::unique_ptr<OdbcConnection> connection, bool reusable) {
  if (connection->InTransaction()) {
    // Returned without Commit: whatever it did must not leak into the next caller's work.
    try {
      connection->Rollback();
    } catch (const std::exception&) {
      reusable = false;
    }
    reusable = false;
  }
  if (!reusable || !connection->IsConnected()) return;  // destroyed here, disconnecting
  std::lock_guard lock(mutex_);
  if (idle_.size() < maxIdle_) idle_.push_back(std::move(connection));
}

void ConnectionPool::Clear() {
  std::vector<std::unique_ptr<OdbcConnection>> closing;
  {
    std::lock_guard lock(mutex_);
    closing.swap(idle_);
  }
}

size_t ConnectionPool::IdleCount() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

}  // namespace norvane
