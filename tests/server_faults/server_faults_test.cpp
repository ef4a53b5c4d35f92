// norvane-server end to end through faults: a crash (SIGKILL), a locked
// SQLite database, and SIGTERM under load. The promise checked is the
// tracker's: a report the server answered is in the database exactly once
// after the server has ended and been started again; and the server neither
// hangs on a stop nor ends with a failure code.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/server_faults/fault_checks.h"
#include "tests/server_faults/reporting_fleet.h"
#include "tests/support/server_process.h"

extern char** environ;

namespace norvane::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Many loopback connections writing "$A!" (not a report, nobody's IMEI) as
// fast as the server reads, from one thread, until stopped or refused.
class Flood {
 public:
  Flood(uint16_t port, size_t connections) {
    for (size_t i = 0; i < connections; ++i) {
      const int fd = ConnectLoopback(port);
      if (fd < 0) continue;
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      fds_.push_back(fd);
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~Flood() {
    stopping_ = true;
    thread_.join();
    for (const int fd : fds_) ::close(fd);
  }
  size_t connections() const { return fds_.size(); }
  size_t bytesSent() const { return sent_.load(); }

 private:
  void Run() {
    std::string chunk;
    while (chunk.size() < 16384) chunk += "$A!";
    std::vector<pollfd> polls;
    for (const int fd : fds_) polls.push_back({fd, POLLOUT | POLLIN, 0});
    while (!stopping_) {
      if (::poll(polls.data(), polls.size(), 50) <= 0) continue;
      for (pollfd& p : polls) {
        if (p.fd < 0) continue;
        if (p.revents & (POLLERR | POLLHUP)) {
          p.fd = -1;  // the server went away: this one is done
          continue;
        }
        if (p.revents & POLLIN) {
          char drain[4096];
          if (::recv(p.fd, drain, sizeof drain, 0) == 0) p.fd = -1;
        }
        if (p.fd >= 0 && (p.revents & POLLOUT)) {
          const ssize_t n = ::send(p.fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
          if (n > 0) sent_ += static_cast<size_t>(n);
          else if (errno != EAGAIN) p.fd = -1;
        }
      }
    }
  }

  std::vector<int> fds_;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> sent_{0};
  std::thread thread_;
};

// The write lock of a SQLite database, held by the sqlite3 shell the way
// another writer (an operator's query, a backup) holds it.
class SqliteWriteLock {
 public:
  explicit SqliteWriteLock(const std::filesystem::path& database) {
    ::signal(SIGPIPE, SIG_IGN);  // a shell that ended must fail a write, not end the test
    int toShell[2];
    int fromShell[2];
    if (::pipe2(toShell, O_CLOEXEC) != 0 || ::pipe2(fromShell, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toShell[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromShell[1], STDOUT_FILENO);
    // -bail: a lock it could not take ends the shell before it says it holds one.
    std::vector<std::string> args = {"sqlite3", "-bail", database.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawnp(&pid_, "sqlite3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toShell[0]);
    ::close(fromShell[1]);
    input_ = toShell[1];
    output_ = fromShell[0];
    if (spawned != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start sqlite3");
    }
    // The server takes the lock in short turns: wait for one of its gaps.
    Say(".timeout 20000\nBEGIN IMMEDIATE;\nSELECT 'write lock held';\n");
    std::string heard;
    char bytes[256];
    pollfd ready{output_, POLLIN, 0};
    while (heard.find("write lock held") == std::string::npos && ::poll(&ready, 1, 30000) > 0) {
      const ssize_t n = ::read(output_, bytes, sizeof bytes);
      if (n <= 0) break;
      heard.append(bytes, static_cast<size_t>(n));
    }
    if (heard.find("write lock held") == std::string::npos) {
      End();
      throw std::runtime_error("sqlite3 could not take the write lock of " + database.string());
    }
  }
  ~SqliteWriteLock() {
    Say("ROLLBACK;\n");
    End();
  }
  SqliteWriteLock(const SqliteWriteLock&) = delete;
  SqliteWriteLock& operator=(const SqliteWriteLock&) = delete;

 private:
  void Say(const std::string& text) {
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      // the shell has ended; End() reaps it
    }
  }
  // End of input ends the shell, and with it any transaction still open.
  void End() {
    ::close(input_);
    ::close(output_);
    int status = 0;
    while (pid_ > 0 && ::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
};

class ServerCrashTest : public ::testing::TestWithParam<Backend> {};

// SIGKILL in the middle of a run, an immediate restart on the same port,
// the trackers re-dial and resend what went unanswered.
TEST_P(ServerCrashTest, KillDuringReportsLosesNoAcknowledgedReport) {
  if (const auto reason = BackendSkipReason(GetParam())) GTEST_SKIP() << *reason;
  Deployment deployment(GetParam());
  ServerProcess server(NORVANE_SERVER_PATH, deployment.Server());
  ASSERT_TRUE(server.started()) << server.Stderr();
  ReportingFleet fleet(server.port(), deployment.trackers());
  ASSERT_TRUE(fleet.WaitForMoreAcknowledged(kTrackers, 20s)) << LogExcerpt(server.Stderr());
  std::this_thread::sleep_for(2s);

  server.Kill();
  const size_t beforeRestart = fleet.Acknowledged();
  // The old connections sit in TIME-WAIT: the port must be free for a new listener at once.
  ASSERT_TRUE(server.Restart()) << LogExcerpt(server.AllStderr());
  ASSERT_TRUE(fleet.WaitForMoreAcknowledged(3 * kTrackers, 30s)) << LogExcerpt(server.AllStderr());
  const std::vector<Transmission> sent = fleet.Stop();
  EXPECT_EQ(server.StopWithin(kStopBound), 0) << LogExcerpt(server.Stderr());
  EXPECT_GT(beforeRestart, 0u);

  ExpectAcknowledgedStoredOnce(server, deployment, sent);
}

std::string BackendTestName(const ::testing::TestParamInfo<Backend>& backend) { return BackendName(backend.param); }

INSTANTIATE_TEST_SUITE_P(Backends, ServerCrashTest, ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         BackendTestName);

// Another writer holds SQLite's write lock while the trackers report: for
// 10 s, and for 25 s, which outlasts the driver's busy wait (the DSN says 10 s;
// it was seen to last about 20 s). Reports meanwhile wait, or fail and are told
// with SQLite's own words, or are answered from elsewhere; none answered may be
// lost or doubled.
class LockedSqliteDatabaseTest : public ::testing::TestWithParam<std::chrono::seconds> {};

TEST_P(LockedSqliteDatabaseTest, LosesNoAcknowledgedReport) {
  const std::chrono::seconds held = GetParam();
  Deployment deployment(Backend::kSqlite);
  ServerProcess server(NORVANE_SERVER_PATH, deployment.Server());
  ASSERT_TRUE(server.started()) << server.Stderr();
  ReportingFleet fleet(server.port(), deployment.trackers());
  ASSERT_TRUE(fleet.WaitForMoreAcknowledged(kTrackers, 20s)) << LogExcerpt(server.Stderr());

  size_t answeredWhileLocked = 0;
  {
    SqliteWriteLock lock(deployment.data().databaseFile());
    // Answers already on their way when the lock was taken do not count.
    std::this_thread::sleep_for(1s);
    const size_t settled = fleet.Acknowledged();
    std::this_thread::sleep_for(held - 1s);
    answeredWhileLocked = fleet.Acknowledged() - settled;
  }
  ASSERT_TRUE(fleet.WaitForMoreAcknowledged(3 * kTrackers, 30s)) << LogExcerpt(server.Stderr());
  const std::vector<Transmission> sent = fleet.Stop();
  const std::string log = server.Stderr();
  EXPECT_EQ(server.StopWithin(kStopBound), 0) << LogExcerpt(log);

  size_t refusalsTold = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" not stored: ") == std::string::npos) continue;
    EXPECT_NE(line.find("database is locked"), std::string::npos) << "told without the database's text: " << line;
    ++refusalsTold;
  }
  std::cout << "locked " << held.count() << " s: " << answeredWhileLocked << " answered meanwhile, "
            << refusalsTold << " failures told\n";
  if (held >= 25s) {
    // Past the busy wait the server either tells the refusal or never needed the database to answer.
    EXPECT_TRUE(refusalsTold > 0 || answeredWhileLocked > 0) << LogExcerpt(log);
  }

  ExpectAcknowledgedStoredOnce(server, deployment, sent);
}

std::string SecondsTestName(const ::testing::TestParamInfo<std::chrono::seconds>& held) {
  return std::to_string(held.param.count()) + "s";
}

INSTANTIATE_TEST_SUITE_P(Held, LockedSqliteDatabaseTest, ::testing::Values(10s, 25s), SecondsTestName);

// SIGTERM while the server is busy: it ends within the bound with exit code 0,
// and what it answered is stored once.
class ServerStopUnderLoadTest : public ::testing::Test {
 protected:
  // Stops the server now and checks the bound and the exit code.
  void StopWithinBound(ServerProcess& server) {
    const auto start = Clock::now();
    const std::optional<int> code = server.StopWithin(kStopBound);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::cout << "stopped after " << took.count() << " ms\n";
    ASSERT_TRUE(code.has_value()) << "still running " << took.count() << " ms after SIGTERM (killed)\n"
                                  << LogExcerpt(server.Stderr());
    EXPECT_EQ(*code, 0) << LogExcerpt(server.Stderr());
  }
};

TEST_F(ServerStopUnderLoadTest, WhileManyMessagesAreQueued) {
  Deployment deployment(Backend::kSqlite);
  ServerProcess server(NORVANE_SERVER_PATH, deployment.Server());
  ASSERT_TRUE(server.started()) << server.Stderr();
  ReportingFleet fleet(server.port(), deployment.trackers());
  std::vector<Transmission> sent;
  {
    Flood flood(server.port(), 1);
    ASSERT_EQ(flood.connections(), 1u);
    ASSERT_TRUE(fleet.WaitForMoreAcknowledged(kTrackers, 20s)) << LogExcerpt(server.Stderr());
    std::this_thread::sleep_for(2s);
    ASSERT_GT(flood.bytesSent(), 0u);
    StopWithinBound(server);
  }
  sent = fleet.Stop();
  ExpectAcknowledgedStoredOnce(server, deployment, sent);
}

TEST_F(ServerStopUnderLoadTest, WhileTheDatabaseIsLocked) {
  Deployment deployment(Backend::kSqlite);
  ServerProcess server(NORVANE_SERVER_PATH, deployment.Server());
  ASSERT_TRUE(server.started()) << server.Stderr();
  ReportingFleet fleet(server.port(), deployment.trackers());
  ASSERT_TRUE(fleet.WaitForMoreAcknowledged(kTrackers, 20s)) << LogExcerpt(server.Stderr());
  {
    SqliteWriteLock lock(deployment.data().databaseFile());
    std::this_thread::sleep_for(2s);  // reports pile up behind the lock
    StopWithinBound(server);
  }
  const std::vector<Transmission> sent = fleet.Stop();
  ExpectAcknowledgedStoredOnce(server, deployment, sent);
}

TEST_F(ServerStopUnderLoadTest, DuringAFloodFromManyConnections) {
  Deployment deployment(Backend::kSqlite);
  ServerProcess server(NORVANE_SERVER_PATH, deployment.Server());
  ASSERT_TRUE(server.started()) << server.Stderr();
  ReportingFleet fleet(server.port(), deployment.trackers());
  std::vector<Transmission> sent;
  {
    Flood flood(server.port(), 200);
    ASSERT_EQ(flood.connections(), 200u);
    ASSERT_TRUE(fleet.WaitForMoreAcknowledged(kTrackers, 20s)) << LogExcerpt(server.Stderr());
    std::this_thread::sleep_for(2s);
    StopWithinBound(server);
  }
  sent = fleet.Stop();
  ExpectAcknowledgedStoredOnce(server, deployment, sent);
}

}  // namespace
}  // namespace norvane::test
