#pragma once
// Runs a helper program with an argument vector (never through a shell, so
// no argument is ever parsed as shell syntax), feeds it a text on stdin,
// collects what it prints on stdout and stderr, and waits for it with a time-out.
//
// Secrets go on stdin, never into the argument vector: every local user can
// read a process's command line in /proc.
//
// Thread contract: reentrant; each call blocks its caller until the child ends.
#include <string>
#include <string_view>
#include <vector>

namespace norvane {

struct ChildProcessResult {
  bool started = false;   // false: the program could not be started (spawnError says why)
  int spawnError = 0;     // errno of the failed start
  bool timedOut = false;  // the child was killed after the time-out
  int exitCode = -1;      // exit status, -1 when killed by a signal
  std::string output;     // stdout and stderr together, at most kChildOutputLimitBytes
};

inline constexpr size_t kChildOutputLimitBytes = 64 * 1024;

// `argv[0]` is the program's path. The child reads `input` on its stdin, then
// the end of it (empty: at once); what it leaves unread when it ends is dropped.
// Returns once the child has ended (or was killed after `timeoutMs`).
ChildProcessResult RunChildProcess(const std::vector<std::string>& argv, int timeoutMs, std::string_view input = {});

// The full path of `program`: itself when it holds a "/", else the first
// executable of that name in PATH; empty when there is none.
std::string FindExecutable(const std::string& program);

}  // namespace norvane
