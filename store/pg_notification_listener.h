#pragma once
// Hears PostgreSQL notifications (LISTEN) on a connection of its own. ODBC
// has no way to receive them, so this one connection goes through libpq to
// the same database as the ODBC data source.
//
// A connection that fails or drops is made again every few seconds; after
// each (re)connect the handler hears channel "" once, since notifications
// sent meanwhile were lost and the listener's owner must look for itself.
//
// Thread contract: the handler and the problem callback run on the
// listener's own thread. The destructor stops and joins it.
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store/connection_pool.h"

namespace norvane {

class PgNotificationListener {
 public:
  using Handler = std::function<void(const std::string& channel, const std::string& payload)>;
  using ProblemHandler = std::function<void(const std::string& problem)>;

  PgNotificationListener(std::string connectionInfo, std::vector<std::string> channels, Handler handler,
                         ProblemHandler problem = {});
  ~PgNotificationListener();
  PgNotificationListener(const PgNotificationListener&) = delete;
  PgNotificationListener& operator=(const PgNotificationListener&) = delete;

 private:
  void Run();

  const std::string connectionInfo_;
  const std::vector<std::string> channels_;
  const Handler handler_;
  const ProblemHandler problem_;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
};

// A listener on `channels` of the database behind `pool` when that database
// is PostgreSQL; null on any other (SQLite has no notifications: its readers poll).
std::unique_ptr<PgNotificationListener> ListenIfPostgreSql(ConnectionPool& pool, std::vector<std::string> channels,
                                                           PgNotificationListener::Handler handler,
                                                           PgNotificationListener::ProblemHandler problem = {});

// Sends `payload` on `channel` to every listener, when the transaction of
// `connection` commits (at once in autocommit). PostgreSQL only.
void Notify(OdbcConnection& connection, const std::string& channel, const std::string& payload = {});

// The channels the programs speak on.
inline constexpr const char* kCommandsChannel = "norvane_commands";
inline constexpr const char* kReportsChannel = "norvane_reports";
inline constexpr const char* kRegistryChannel = "norvane_registry";

}  // namespace norvane
