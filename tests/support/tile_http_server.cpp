/*
 * Serves HTTP requests one at a time from a background thread on a loopback socket. The
 * constructor binds, learns its port and then starts Serve(), which polls, accepts and hands each
 * client to Answer(). The request count and the stop flag are atomic, while the last User-Agent is
 * a string and needs the mutex. Stop() joins the thread before it closes the listener, so the loop
 * never polls a closed descriptor.
 */
#include "tests/support/tile_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

namespace norvane::test {
namespace {

// Longest idle poll, and so roughly how long Stop() waits for an idle thread to notice the flag.
constexpr int kPollMs = 50;

// A 1x1 opaque grey PNG.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00,
    0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x68, 0x68, 0x68, 0x00, 0x00, 0x03, 0x04, 0x01, 0x81, 0x4B,
    0xD3, 0xD2, 0x10, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

std::string ReadRequest(int client) {
  std::string request;
  char buffer[2048];
  // Searches the whole text each time, because the blank line that ends the headers may be split
  // between two recv() calls.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    request.append(buffer, static_cast<size_t>(got));
  }
  return request;
}

void SendAll(int client, const std::string& text) {
  for (size_t sent = 0; sent < text.size();) {
    // MSG_NOSIGNAL turns a client that has hung up into an error instead of a SIGPIPE that would
    // end the test process.
    const ssize_t n = send(client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

const std::string& TileHttpServer::TilePng() {
  // The explicit length is needed because the image contains zero bytes.
  static const std::string png(reinterpret_cast<const char*>(kPng), sizeof kPng);
  return png;
}

TileHttpServer::TileHttpServer() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 64);
  socklen_t length = sizeof address;
  // The bind used port 0, so the number the system chose has to be read back.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TileHttpServer::~TileHttpServer() { Stop(); }

std::string TileHttpServer::UrlTemplate() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/{z}/{x}/{y}.png";
}

std::string TileHttpServer::lastUserAgent() const {
  const std::lock_guard lock(mutex_);
  return lastUserAgent_;
}

void TileHttpServer::Stop() {
  // The destructor calls this again after an explicit Stop(); a second join() would throw.
  if (stopping_.exchange(true)) return;
  thread_.join();
  close(listener_);
}

void TileHttpServer::Serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, kPollMs) <= 0) continue;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    Answer(client);
    close(client);
  }
}

void TileHttpServer::Answer(int client) {
  static const std::regex tilePath(R"(^GET /\d+/\d+/\d+\.png HTTP)");
  static const std::regex agent(R"(\r\nUser-Agent: ([^\r]*)\r\n)", std::regex::icase);
  const std::string request = ReadRequest(client);
  if (!std::regex_search(request, tilePath)) {
    SendAll(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  std::smatch match;
  {
    const std::lock_guard lock(mutex_);
    lastUserAgent_ = std::regex_search(request, match, agent) ? match[1].str() : std::string();
  }
  // Counted before the answer goes out, so a client that holds its tile already finds itself in
  // tileRequests().
  ++tileRequests_;
  SendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(TilePng().size()) +
                      "\r\nConnection: close\r\n\r\n" + TilePng());
}

}  // namespace norvane::test
