/*
 * Spawns a child with its output in a file, then lets a test poll that file or wait for the end.
 * WaitForOutput and Wait can both reap the child; whichever does sets pid_ to -1 and keeps the
 * status in status_, so no later call waits for or signals a pid that is no longer ours.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace norvane::test {

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& args) {
  if (args.empty()) return;
  const std::string outputFile = (dir_ / "output").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // posix_spawn does no PATH search, so args[0] must be a path to the program.
  if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

BackgroundProgram::~BackgroundProgram() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);  // our own child, by its pid
  Wait();
}

std::string BackgroundProgram::Output() const { return FileText(dir_ / "output"); }

bool BackgroundProgram::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Output().find(text) == std::string::npos) {
    // The file is read once more, since the text may have arrived after the loop's own check.
    if (pid_ <= 0 || std::chrono::steady_clock::now() >= deadline) return Output().find(text) != std::string::npos;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      status_ = status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

ProgramResult BackgroundProgram::Wait() {
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    status_ = status;
  }
  ProgramResult result;
  result.output = Output();
  // status_ stays -1 when nothing was started, and an end by a signal fails WIFEXITED, so both
  // leave exitCode at -1.
  if (status_ >= 0 && WIFEXITED(status_)) result.exitCode = WEXITSTATUS(status_);
  return result;
}

// pid_ is already -1 when the temporary is destroyed, so its destructor kills nothing.
ProgramResult RunProgram(const std::vector<std::string>& args) { return BackgroundProgram(args).Wait(); }

}  // namespace norvane::test
