#include "tests/support/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace norvane::test {

namespace {

// This process's environment with `overrides` ("NAME=value") in place of their names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    // The name keeps its '=', so an override of HOME replaces "HOME=/root" but leaves "HOMEDIR=/x"
    // in place.
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& o : overrides) replaced = replaced || o.starts_with(name);
    if (!replaced) entries.push_back(text);
  }
  entries.insert(entries.end(), overrides.begin(), overrides.end());
  return entries;
}

// The pointers lead into `texts`, which must outlive them unchanged. The closing null marks the
// end of the list for posix_spawn().
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

// The port is picked once here and not in Spawn(), so a restarted server comes back where its
// clients expect it.
ServerProcess::ServerProcess(const std::string& program, ServerOptions options)
    : program_(program), options_(std::move(options)), port_(FreeLoopbackPort()) {
  std::filesystem::create_directories(dir_ / "config");
  std::filesystem::create_directories(dir_ / "data");
  Spawn();
}

// Bounded, so that a server hung by a fault under test fails that test instead of hanging the run.
ServerProcess::~ServerProcess() { StopWithin(std::chrono::seconds(60)); }

void ServerProcess::Spawn() {
  ++run_;
  listening_ = false;
  std::vector<std::string> args = {program_, "--port", std::to_string(port_)};
  args.insert(args.end(), options_.arguments.begin(), options_.arguments.end());
  std::vector<std::string> overrides = {"XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                                        "XDG_DATA_HOME=" + (dir_ / "data").string(),
                                        "ODBCINI=" + (dir_ / "odbc.ini").string()};
  for (const std::string& entry : options_.environment) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    // Dropping the entry of the same name first leaves one value per name: an ODBCINI from the
    // options replaces the private one, and of two equal names in the options the last wins.
    std::erase_if(overrides, [&](const std::string& o) { return o.starts_with(name); });
    overrides.push_back(entry);
  }
  std::vector<std::string> env = EnvironmentWith(overrides);
  const std::string stderrFile = StderrFile(run_).string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Both pointer arrays are temporaries that live until the end of this statement, so they cover
  // the call. `args` and `env` own the texts behind them.
  const int spawned = ::posix_spawn(&pid_, program_.c_str(), &actions, nullptr, Pointers(args).data(), Pointers(env).data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn() returns the error number itself, and pid_ has no defined value after a failure,
  // hence the reset.
  if (spawned != 0) {
    pid_ = -1;
    return;
  }
  listening_ = WaitForStderr("GPRS service ON");
}

bool ServerProcess::Restart() {
  Stop();
  Spawn();
  return listening_;
}

std::filesystem::path ServerProcess::StderrFile(int run) const {
  return dir_ / ("stderr-" + std::to_string(run) + ".log");
}

std::string ServerProcess::Stderr() const {
  std::ifstream in(StderrFile(run_), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ServerProcess::AllStderr() const {
  std::ostringstream text;
  for (int run = 1; run <= run_; ++run) {
    std::ifstream in(StderrFile(run), std::ios::binary);
    text << "--- norvane-server run " << run << " stderr:\n" << in.rdbuf();
  }
  return text.str();
}

bool ServerProcess::WaitForStderr(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
    if (Stderr().find(text) != std::string::npos) return true;
    int status = 0;
    // Looking for an early exit ends the wait at once instead of using up the whole time-out. The
    // call also reaps the child, so its pid must not be signalled afterwards.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;  // ended early; what it said stays in Stderr()
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A last look catches text written between the previous read and the exit or deadline.
  return Stderr().find(text) != std::string::npos;
}

long ServerProcess::PeakResidentKib() const {
  if (pid_ <= 0) return -1;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    // Skips the six characters of the label; stol() passes over the blanks and stops at the unit,
    // so "VmHWM:  5120 kB" gives 5120.
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

std::vector<std::string> ServerProcess::ThreadNames() const {
  std::vector<std::string> names;
  if (pid_ <= 0) return names;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(name);
  }
  return names;
}

int ServerProcess::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);  // our own child, by its pid
  int status = 0;
  // A signal can interrupt waitpid() before the child has ended; without the retry, `status` would
  // be read unset and the child left unreaped.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> ServerProcess::StopWithin(std::chrono::milliseconds bound) {
  // With no child the result is -1, which differs from the empty result for a server that
  // outlasted the bound.
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  for (;;) {
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      // Kill() also reaps the child and resets pid_, so this path does neither.
      Kill();
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ServerProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace norvane::test
