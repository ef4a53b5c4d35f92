#pragma once
// A helper program run as a shell would run it but without one: arguments
// pass as they are, and the child inherits this process's environment. Its
// stdout and stderr go, interleaved, to a file the test can read while it runs.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace norvane::test {

struct ProgramResult {
  int exitCode = -1;   // -1 when it could not start or was ended by a signal
  std::string output;  // what it wrote to stdout and stderr, interleaved
};

// A program running beside the test, such as a load generator whose progress
// decides the test's next step.
class BackgroundProgram {
 public:
  explicit BackgroundProgram(const std::vector<std::string>& args);
  // Kills a program still running, so that no test leaves one behind.
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // What it wrote so far.
  std::string Output() const;
  // True once its output holds `text`; false after `timeout` or when it ended without.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);
  // Waits for its end.
  ProgramResult Wait();

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int status_ = -1;
};

ProgramResult RunProgram(const std::vector<std::string>& args);

}  // namespace norvane::test
