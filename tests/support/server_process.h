#pragma once
// The real norvane-server for a test: started on a free loopback port with its
// settings, DSN file and database in a temporary folder, stderr going to a file
// the test reads; stopped with SIGTERM like an operator does, or killed like a
// crash. It can be started again on the same port with the same files.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/loopback_port.h"
#include "tests/support/temp_dir.h"

namespace norvane::test {

struct ServerOptions {
  // Extra command-line arguments, such as {"--dsn", NAME}.
  std::vector<std::string> arguments;
  // "NAME=value" entries that win over the process's own environment and over
  // the private XDG_CONFIG_HOME, XDG_DATA_HOME and ODBCINI (e.g. an ODBCINI
  // shared with the test, so that the server finds the test's data source).
  std::vector<std::string> environment;
};

class ServerProcess {
 public:
  // Starts `program` and waits until it listens. started() tells whether it did.
  explicit ServerProcess(const std::string& program, ServerOptions options = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool started() const { return listening_; }
  uint16_t port() const { return port_; }
  // Everything the current run wrote to stderr so far.
  std::string Stderr() const;
  // Every run's stderr, each under a header line: for failure messages.
  std::string AllStderr() const;
  // True once the current run's stderr holds `text` (within the time-out, and while the server runs).
  bool WaitForStderr(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // SIGTERM, then waits for the exit; returns the exit code (-1 when killed by a signal).
  int Stop();
  // SIGTERM, then waits at most `bound`: the exit code, or nothing when the
  // server was still running at the bound (it is then killed, so no test hangs).
  std::optional<int> StopWithin(std::chrono::milliseconds bound);
  // SIGKILL, like a crash or a power cut of the process, and reaps it.
  void Kill();
  // The most resident memory the current run has held so far, in KiB
  // (VmHWM); -1 when it is not running.
  long PeakResidentKib() const;
  // The names its threads carry now (/proc/<pid>/task/*/comm); none when it is not running.
  std::vector<std::string> ThreadNames() const;
  // Starts the program again on the same port with the same files and waits
  // until it listens (after Stop or Kill). Returns started().
  bool Restart();

 private:
  void Spawn();
  std::filesystem::path StderrFile(int run) const;

  std::string program_;
  ServerOptions options_;
  TempDir dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  int run_ = 0;
  bool listening_ = false;
};

}  // namespace norvane::test
