/*
 * Runs a Python FTP server script as a child process for the lifetime of one object. The
 * constructor picks a port, spawns the script with that port, the folder and the account on its
 * command line, and returns only once a connection to the port succeeds; otherwise it throws. The
 * destructor asks the child to end and reaps it.
 */
#include "tests/device/transfer/ftp_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace norvane::test {
namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kRetryMs = 50;

sockaddr_in Loopback(unsigned port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool Listening(unsigned port) {
  // If no socket can be made, fd is -1 and connect fails on it too, so the answer is still false.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

FtpTestServer::FtpTestServer(const std::filesystem::path& root, const std::string& user,
                             const std::string& password, FtpServerFaults faults)
    : port_(FreeLoopbackPort()) {
  const std::string script = std::string(NORVANE_TRANSFER_TEST_DIR) + "/ftp_test_server.py";
  std::vector<std::string> args = {"/usr/bin/python3", script,     "--port", std::to_string(port_),
                                   "--root",           root.string(), "--user", user, "--password", password};
  if (faults.dropAfterBytes) {
    args.push_back("--drop-after");
    args.push_back(std::to_string(*faults.dropAfterBytes));
  }
  if (faults.bytesPerSecond) {
    args.push_back("--rate");
    args.push_back(std::to_string(*faults.bytesPerSecond));
  }
  // These pointers lead into the strings of args, so args must not change from here until the
  // spawn. The closing null marks the end of the list.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start the FTP test server");

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (!Listening(port_)) {
    // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended. In that
    // case the child is already reaped here, so the pid must not be signalled or waited for again.
    const bool ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
    if (ended || std::chrono::steady_clock::now() > deadline) {
      if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
      pid_ = -1;
      throw std::runtime_error("the FTP test server did not start listening");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
  }
}

FtpTestServer::~FtpTestServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace norvane::test
