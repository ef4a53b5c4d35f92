#include "store/pg_notification_listener.h"

#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "platform/named_thread.h"
#include "store/data_source.h"
#include "store/odbc_statement.h"

namespace norvane {
namespace {

constexpr auto kReconnectPause = std::chrono::seconds(3);

// A libpq keyword value, quoted so that spaces, quotes or backslashes in it stay part of it.
std::string ConnectionValue(const std::string& value) {
  std::string quoted = "'";
  for (char c : value) {
    // A backslash goes before each quote or backslash: it's becomes 'it\'s'.
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// Waits for `fd` to be readable or the stop pipe to be written; false when stopping.
bool WaitReadable(int fd, int stopFd, std::chrono::milliseconds timeout) {
  // The stop pipe is always polled; a negative `fd` leaves it alone, which turns the wait into a
  // pause that can be interrupted.
  pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, POLLIN, 0}};
  const int count = fd >= 0 ? 2 : 1;
  // A failed poll, for instance one interrupted by a signal, counts as "go on", as does a
  // time-out; the caller then simply tries its next step.
  if (poll(fds, count, static_cast<int>(timeout.count())) < 0) return true;
  return (fds[0].revents & POLLIN) == 0;
}

struct ConnectionCloser {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using PgConnection = std::unique_ptr<PGconn, ConnectionCloser>;

// Connects and LISTENs; null with `problem` set when that fails.
PgConnection Listen(const std::string& info, const std::vector<std::string>& channels, std::string& problem) {
  PgConnection connection(PQconnectdb(info.c_str()));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    problem = PQerrorMessage(connection.get());
    return nullptr;
  }
  for (const std::string& channel : channels) {
    // As a quoted identifier the channel keeps its capitals, which is how pg_notify takes the name
    // as well.
    char* escaped = PQescapeIdentifier(connection.get(), channel.c_str(), channel.size());
    PGresult* result = PQexec(connection.get(), ("LISTEN " + std::string(escaped)).c_str());
    PQfreemem(escaped);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    if (!ok) {
      problem = PQerrorMessage(connection.get());
      return nullptr;
    }
  }
  return connection;
}

}  // namespace

PgNotificationListener::PgNotificationListener(std::string connectionInfo, std::vector<std::string> channels,
                                               Handler handler, ProblemHandler problem)
    : connectionInfo_(std::move(connectionInfo)),
      channels_(std::move(channels)),
      handler_(std::move(handler)),
      problem_(std::move(problem)) {
  if (pipe(stopPipe_) != 0) throw std::runtime_error("cannot make a pipe to stop the notification listener");
  thread_ = NamedThread("nv-pg-listen", [this] { Run(); });
}

PgNotificationListener::~PgNotificationListener() {
  const char stop = 's';
  (void)!write(stopPipe_[1], &stop, 1);
  // Waits for a handler that is still running, so a handler must not destroy its own listener. The
  // pipe is closed only after the thread has stopped polling it.
  thread_.join();
  close(stopPipe_[0]);
  close(stopPipe_[1]);
}

void PgNotificationListener::Run() {
  std::string lastProblem;
  for (;;) {
    std::string problem;
    PgConnection connection = Listen(connectionInfo_, channels_, problem);
    if (!connection) {
      // Retries happen every few seconds, so a problem is reported again only when its text
      // changes.
      if (problem_ && problem != lastProblem) problem_("Database notifications are not heard: " + problem);
      lastProblem = problem;
      if (!WaitReadable(-1, stopPipe_[0], kReconnectPause)) return;
      continue;
    }
    if (problem_ && !lastProblem.empty()) problem_("Database notifications are heard again");
    lastProblem.clear();
    // Sent after every successful connect. PostgreSQL does not keep notifications for a session
    // that was not listening, so this empty call is the handler's chance to catch up.
    handler_("", "");
    const int socket = PQsocket(connection.get());
    for (;;) {
      if (!WaitReadable(socket, stopPipe_[0], std::chrono::minutes(1))) return;
      if (!PQconsumeInput(connection.get())) break;
      // One read can bring several notifications. All are taken now, because poll does not wake
      // for those already in libpq's buffer.
      while (PGnotify* notice = PQnotifies(connection.get())) {
        handler_(notice->relname, notice->extra);
        PQfreemem(notice);
      }
    }
    // Copied before the connection closes at the end of this pass. Being non-empty, it also makes
    // the next success report that notifications are heard again.
    lastProblem = PQerrorMessage(connection.get());
    if (problem_) problem_("Database notifications are not heard: " + lastProblem);
  }
}

std::unique_ptr<PgNotificationListener> ListenIfPostgreSql(ConnectionPool& pool, std::vector<std::string> channels,
                                                           PgNotificationListener::Handler handler,
                                                           PgNotificationListener::ProblemHandler problem) {
  std::string host;
  std::string port;
  std::string database;
  std::string user;
  {
    PooledConnection connection = pool.Acquire();
    if (!connection->IsPostgreSql()) return nullptr;
    // The server says where the ODBC session reached it, so the data source's
    // configuration need not be read a second time.
    std::unique_ptr<OdbcStatement> where = connection->CreateStatement();
    where->Execute(
        "select coalesce(host(inet_server_addr()), split_part(current_setting('unix_socket_directories'), ',', 1)), "
        "current_setting('port'), current_database(), current_user");
    if (!where->Bind() || !where->FetchFirst()) return nullptr;
    // Over a Unix socket the server address is null and the first socket directory is used; libpq
    // takes a host that starts with a slash as such a directory.
    host = where->GetValue(0);
    port = where->GetValue(1);
    database = where->GetValue(2);
    user = where->GetValue(3);
  }
  const DataSource& source = pool.source();
  const std::string password =
      source.password.empty() ? DataSourceValue(source.name, "Password") : source.password;
  std::string info = "host=" + ConnectionValue(host) + " port=" + ConnectionValue(port) +
                     " dbname=" + ConnectionValue(database) + " user=" + ConnectionValue(user) +
                     " application_name='norvane listener' connect_timeout=5";
  if (!password.empty()) info += " password=" + ConnectionValue(password);
  return std::make_unique<PgNotificationListener>(std::move(info), std::move(channels), std::move(handler),
                                                  std::move(problem));
}

void Notify(OdbcConnection& connection, const std::string& channel, const std::string& payload) {
  // pg_notify is used because the NOTIFY command takes no parameters. Inside a transaction,
  // listeners hear it only after the commit.
  connection.CreateStatement()->Execute("select pg_notify(?, ?)", {channel, payload});
}

}  // namespace norvane
