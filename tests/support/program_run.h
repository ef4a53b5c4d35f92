#pragma once
// A helper program run to its end, as a shell would run it but without one:
// arguments pass as they are, and the child inherits this process's environment.
#include <string>
#include <vector>

namespace norvane::test {

struct ProgramResult {
  int exitCode = -1;   // -1 when it could not start or was ended by a signal
  std::string output;  // what it wrote to stdout and stderr, interleaved
};

ProgramResult RunProgram(const std::vector<std::string>& args);

}  // namespace norvane::test
