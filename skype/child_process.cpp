#include "skype/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace norvane {
namespace {

// Two connected descriptors, both closed on exec: read() is one end, write()
// the other. A socket pair carries the child's input: send() with MSG_NOSIGNAL
// then fails with EPIPE when the child ends without reading, where a pipe would
// raise SIGPIPE and end our own process.
class Channel {
 public:
  enum class Kind { kPipe, kSocket };

  explicit Channel(Kind kind) {
    const int made = kind == Kind::kPipe ? ::pipe2(fds_, O_CLOEXEC)
                                         : ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_);
    if (made != 0) fds_[0] = fds_[1] = -1;
  }
  ~Channel() {
    CloseRead();
    CloseWrite();
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  bool ok() const { return fds_[0] >= 0; }
  int read() const { return fds_[0]; }
  int write() const { return fds_[1]; }
  void CloseRead() { Close(fds_[0]); }
  void CloseWrite() { Close(fds_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fds_[2];
};

// Feeds `input` to the child's stdin (then ends it) while reading the child's
// output, until the child closes its output or the deadline passes. Both go
// on together: a child may fill its output before it has read all its input.
bool Exchange(Channel& stdinChannel, std::string_view input, int outputFd,
              std::chrono::steady_clock::time_point deadline, std::string& output) {
  char chunk[4096];
  for (;;) {
    if (input.empty()) stdinChannel.CloseWrite();  // the child sees the end of its input
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entries[2] = {{outputFd, POLLIN, 0}, {stdinChannel.write(), POLLOUT, 0}};
    const nfds_t count = stdinChannel.write() >= 0 ? 2 : 1;
    const int ready = ::poll(entries, count, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ready == 0 ? false : true;
    if (count == 2 && entries[1].revents != 0) {
      const ssize_t n = ::send(stdinChannel.write(), input.data(), input.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        input.remove_prefix(static_cast<size_t>(n));
      } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
        input = {};  // the child stopped reading; what it did not take is dropped
      }
    }
    if (entries[0].revents == 0) continue;
    const ssize_t n = ::read(outputFd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    const size_t room = kChildOutputLimitBytes - std::min(output.size(), kChildOutputLimitBytes);
    output.append(chunk, std::min(room, static_cast<size_t>(n)));
  }
}

}  // namespace

ChildProcessResult RunChildProcess(const std::vector<std::string>& argv, int timeoutMs, std::string_view input) {
  ChildProcessResult result;
  Channel output(Channel::Kind::kPipe);
  Channel stdinChannel(Channel::Kind::kSocket);
  if (argv.empty() || !output.ok() || !stdinChannel.ok()) {
    result.spawnError = argv.empty() ? EINVAL : errno;
    return result;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdinChannel.read(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.write(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.write(), STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  output.CloseWrite();
  stdinChannel.CloseRead();
  if (spawned != 0) {
    result.spawnError = spawned;
    return result;
  }
  result.started = true;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  if (!Exchange(stdinChannel, input, output.read(), deadline, result.output)) {
    result.timedOut = true;
    ::kill(pid, SIGKILL);  // our own child, by its pid
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string FindExecutable(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace norvane
