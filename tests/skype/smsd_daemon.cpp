/*
 * Ties one gammu-smsd process to the life of an object. The constructor spawns it with its output
 * going to a file, Output reads that file back, and the destructor ends the process and reaps it.
 * A failed lookup or spawn leaves pid_ at -1, which started() and the destructor both go by.
 */
#include "tests/skype/smsd_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "skype/child_process.h"

extern char** environ;

namespace norvane::test {

SmsdDaemon::SmsdDaemon(const std::filesystem::path& config, std::filesystem::path outputFile)
    : outputFile_(std::move(outputFile)) {
  const std::string program = FindExecutable("gammu-smsd");
  if (program.empty()) return;
  std::vector<std::string> argv = {program, "-c", config.string()};
  // These pointers reach into argv's strings, so argv must not change before the spawn.
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order added: stdout is already the file here, so stderr joins it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

SmsdDaemon::~SmsdDaemon() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);  // our own child, by its pid
  // It finishes its loop before it ends; one that does not within the bound
  // is killed so that no test hangs on it.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  // Zero means still running; a reaped child or an error ends the loop.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > bound) {
      ::kill(pid_, SIGKILL);
      // A signal may interrupt the wait, and giving up then would leave a zombie.
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string SmsdDaemon::Output() const {
  std::ifstream in(outputFile_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace norvane::test
