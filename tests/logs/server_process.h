#pragma once
// The real norvane-server for a test: started on a free loopback port with its
// settings, DSN file and database in a temporary folder, stderr going to a file
// the test reads; stopped with SIGTERM like an operator does.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace norvane::test {

class ServerProcess {
 public:
  // Starts `program` and waits until it listens. started() tells whether it did.
  explicit ServerProcess(const std::string& program);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool started() const { return listening_; }
  uint16_t port() const { return port_; }
  // Everything written to stderr so far.
  std::string Stderr() const;
  // True once stderr holds `text` (within the time-out, and while the server runs).
  bool WaitForStderr(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // SIGTERM, then waits for the exit; returns the exit code (-1 when killed by a signal).
  int Stop();

 private:
  TempDir dir_;
  std::filesystem::path stderrFile_ = dir_ / "stderr.log";
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  bool listening_ = false;
};

}  // namespace norvane::test
