#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace norvane::test {
namespace {

// Appends what `fd` has now; false once it reached its end or failed.
bool ReadAvailable(int fd, std::string& output) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      output.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& args) {
  ProgramResult result;
  if (args.empty()) return result;
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    return result;
  }
  // A daemon the program starts (a database server) inherits the pipe and
  // keeps it open: the output ends when the program itself ends, not the pipe.
  ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
  int status = 0;
  bool open = true;
  for (;;) {
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (open) open = ReadAvailable(pipeEnds[0], result.output);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    pollfd ready{pipeEnds[0], POLLIN, 0};
    if (open) ::poll(&ready, 1, 20);
    else ::usleep(20000);
  }
  ::close(pipeEnds[0]);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace norvane::test
