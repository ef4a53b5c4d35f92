// The smallest useful comparison for the GPRS service: one epoll thread that
// answers "$OK!" to every "!"-terminated line and does nothing else (no
// decoding, no storage). Usage: minimal_epoll_server PORT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace {
constexpr int kEventBatch = 512;
constexpr size_t kMaxLineBytes = 1023;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimal_epoll_server PORT\n");
    return 2;
  }
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  // Every client holds a descriptor, so the soft limit is raised as far as the process may go by
  // itself.
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, SOMAXCONN) != 0) {
    std::perror("bind/listen");
    return 1;
  }
  const int poller = epoll_create1(0);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = listener;
  epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event);
  // Holds the unfinished line of each connection, keyed by descriptor, because a line may arrive
  // split over several reads.
  std::unordered_map<int, std::string> pending;
  epoll_event events[kEventBatch];
  for (;;) {
    // A negative count, as after a signal, skips the loop below and waits again.
    const int count = epoll_wait(poller, events, kEventBatch, -1);
    for (int i = 0; i < count; ++i) {
      const int fd = events[i].data.fd;
      if (fd == listener) {
        // Takes every waiting connection in one wakeup. The listener is non-blocking, so accept4()
        // returns -1 once the queue is empty instead of stalling the other clients.
        for (int client; (client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
          setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
          epoll_event clientEvent{};
          clientEvent.events = EPOLLIN;
          clientEvent.data.fd = client;
          epoll_ctl(poller, EPOLL_CTL_ADD, client, &clientEvent);
        }
        continue;
      }
      char chunk[1024];
      // One read per event is enough: epoll is level-triggered here, so bytes left in the socket
      // are reported again by the next wait.
      const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        if (n < 0 && errno == EAGAIN) continue;
        // The entry must go before the descriptor is closed: the kernel reuses numbers, and a new
        // client would otherwise inherit the old one's partial line.
        pending.erase(fd);
        close(fd);
        continue;
      }
      std::string& line = pending[fd];
      std::string answers;
      // Several lines in one read are answered together: "a!b!c" yields "$OK!$OK!" and leaves "c"
      // pending for the next read.
      for (ssize_t k = 0; k < n; ++k) {
        line.push_back(chunk[k]);
        if (chunk[k] == '!') {
          answers += "$OK!";
          line.clear();
        }
      }
      // Bounds the memory of a client that never sends "!". The check runs once per read, so a
      // line can briefly reach 1023 + 1024 = 2047 bytes before it is dropped.
      if (line.size() > kMaxLineBytes) line.clear();
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would end
      // the process by default.
      if (!answers.empty()) send(fd, answers.data(), answers.size(), MSG_NOSIGNAL);
    }
  }
}
