/*
 * Runs a real HAProxy process for a test: the constructor picks a port, writes the configuration,
 * spawns the program and then probes the port until it accepts a connection. After construction
 * pid_ is positive only if there is a child to end, which is what the destructor goes by.
 * Configuration and log share one temporary folder, from which Describe reads them back.
 */
#include "tests/support/load_balancer.h"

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

#include "tests/support/loopback_port.h"

extern char** environ;

namespace norvane::test {
namespace {

constexpr const char* kHaproxy = "/usr/sbin/haproxy";

// A file that cannot be opened gives an empty string, so Describe works even when no log was
// created.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The README's configuration for a site, on loopback with short checks.
std::string LoadBalancerConfiguration(uint16_t port, const std::vector<uint16_t>& nodePorts) {
  std::string text =
      "global\n"
      "  maxconn 4000\n"
      "defaults\n"
      "  mode tcp\n"
      "  timeout connect 2s\n"
      "  timeout client 10m\n"
      "  timeout server 10m\n"
      "  # a tracker whose node stopped answering is sent to another one\n"
      "  retries 2\n"
      "  option redispatch\n"
      "frontend trackers\n"
      "  bind 127.0.0.1:" + std::to_string(port) + "\n"
      "  default_backend nodes\n"
      "backend nodes\n"
      "  balance roundrobin\n";
  for (size_t i = 0; i < nodePorts.size(); ++i) {
    text += "  server node" + std::to_string(i + 1) + " 127.0.0.1:" + std::to_string(nodePorts[i]) +
            " check inter 500ms fall 2 rise 2\n";
  }
  return text;
}

}  // namespace

LoadBalancer::LoadBalancer(const std::vector<uint16_t>& nodePorts) : port_(FreeLoopbackPort()) {
  const std::filesystem::path config = dir_.path() / "haproxy.cfg";
  std::ofstream(config) << LoadBalancerConfiguration(port_, nodePorts);
  const std::string log = (dir_.path() / "haproxy.log").string();
  // -db keeps HAProxy in the foreground, so pid_ is the process itself and not a parent that has
  // already exited.
  std::vector<std::string> args = {kHaproxy, "-db", "-f", config.string()};
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay unchanged until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int spawned = posix_spawn(&pid_, kHaproxy, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    return;
  }
  // Up to 200 tries 50 ms apart, about 10 seconds; a child that exits early is reaped here and
  // pid_ cleared, so the destructor signals nothing.
  for (int attempt = 0; attempt < 200 && !listening_; ++attempt) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    const int probe = ConnectLoopback(port_);
    if (probe >= 0) {
      close(probe);
      listening_ = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

LoadBalancer::~LoadBalancer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);  // our own child, by its pid
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::string LoadBalancer::Describe() const {
  return ReadFile(dir_.path() / "haproxy.cfg") + "--- output ---\n" + ReadFile(dir_.path() / "haproxy.log");
}

}  // namespace norvane::test
