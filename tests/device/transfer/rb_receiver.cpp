/*
 * Starts /usr/bin/rb on a terminal and follows the process through pid_, which is above 0 only
 * while there is a child to reap. Wait polls for its end and clears pid_ once it has the status,
 * so the destructor kills and reaps only a child that Wait did not collect.
 */
#include "tests/device/transfer/rb_receiver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace norvane::test {

namespace {
constexpr int kPollMs = 20;
}

RbReceiver::RbReceiver(const std::filesystem::path& ttyPath, const std::filesystem::path& folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in this order in the child, so a relative ttyPath is resolved before the
  // change of folder below. O_NOCTTY keeps the terminal from becoming the child's controlling one.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, ttyPath.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  char program[] = "/usr/bin/rb";
  char ymodem[] = "--ymodem";
  char* argv[] = {program, ymodem, nullptr};
  const int failed = posix_spawn(&pid_, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start /usr/bin/rb");
}

RbReceiver::~RbReceiver() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int RbReceiver::Wait(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (pid_ > 0) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // Death by a signal is told as 128 plus its number, so SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return -1;
}

}  // namespace norvane::test
