/*
 * Opens TCP connections to the service on this machine and works out how many a load run can hold.
 * The two public connect functions share one helper and differ in whether a source address is
 * bound first and whether the call may return before the connection is up. A caller with many
 * connections gets the number of sources from the count, turns each connection's index into an
 * address, and passes that to the connecting call.
 */
#include "bench/loopback_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace norvane::bench {
namespace {

constexpr uint32_t kFirstSource = (127u << 24) | 2u;
// Standard streams, the poller and the database connection.
constexpr size_t kSpareDescriptors = 16;

// Returns a descriptor the caller must close, or -1 with nothing left open. A null `source` skips
// bind() and leaves the local address to the kernel.
int Connect(uint16_t port, const sockaddr_in* source, bool nonBlocking) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  const int on = 1;
  if (source) {
    // The port is then chosen by connect() for the whole address pair, so one
    // source address serves the full ephemeral range towards each server port.
    setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
    if (bind(fd, reinterpret_cast<const sockaddr*>(source), sizeof *source) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A non-blocking connect normally reports EINPROGRESS, which counts as success here; on a
  // blocking socket the same value is a failure.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
      !(nonBlocking && errno == EINPROGRESS)) {
    // close() may overwrite errno, so connect()'s reason is kept for the caller.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

// Rounds up: 20000 connections need 1 source, 20001 need (20001 + 19999) / 20000 = 2. Zero
// connections still give 1, so the result can be used as a divisor.
size_t SourceCountFor(size_t connections) {
  return connections == 0 ? 1 : (connections + kConnectionsPerSource - 1) / kConnectionsPerSource;
}

// Indexes wrap round the sources: index 5 of 3 gives offset 2, which is 127.0.0.4. Zero sources
// are treated as one, avoiding a modulo by zero.
uint32_t LoopbackSource(size_t index, size_t sources) {
  return kFirstSource + static_cast<uint32_t>(index % (sources == 0 ? 1 : sources));
}

int ConnectLoopback(uint16_t port) { return Connect(port, nullptr, false); }

int ConnectLoopbackFrom(uint16_t port, uint32_t source, bool nonBlocking) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(source);
  return Connect(port, &local, nonBlocking);
}

bool DescriptorsSuffice(size_t connections) {
  rlimit limit{};
  // An unreadable limit doesn't stop the run.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  // Read again because setrlimit() may have failed; the check must use the limit really in force.
  // 1000 connections need 1016.
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur == RLIM_INFINITY || connections + kSpareDescriptors <= limit.rlim_cur) return true;
  std::fprintf(stderr,
               "norvane-loadgen: %zu connections need %zu descriptors, and this process may have %llu "
               "(its hard limit, ulimit -Hn); raise it as root (ulimit -Hn, or LimitNOFILE= in a systemd unit, "
               "up to the kernel's fs.nr_open)\n",
               connections, connections + kSpareDescriptors, static_cast<unsigned long long>(limit.rlim_cur));
  return false;
}

}  // namespace norvane::bench
