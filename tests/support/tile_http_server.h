#pragma once
// A tile server on 127.0.0.1 for the tests and benchmarks: answers every
// GET /z/x/y.png with a small PNG (any other path with 404), counts the tile
// requests and keeps the User-Agent of the last one.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace norvane::test {

class TileHttpServer {
 public:
  TileHttpServer();  // listening on a port the system chooses
  ~TileHttpServer();
  TileHttpServer(const TileHttpServer&) = delete;
  TileHttpServer& operator=(const TileHttpServer&) = delete;

  uint16_t port() const { return port_; }
  // The TILESERVER setting that points here.
  std::string UrlTemplate() const;
  int tileRequests() const { return tileRequests_; }
  std::string lastUserAgent() const;
  // Closes the port: later requests meet a refused connection.
  void Stop();

  static const std::string& TilePng();

 private:
  void Serve();
  void Answer(int client);

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> tileRequests_{0};
  mutable std::mutex mutex_;
  std::string lastUserAgent_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace norvane::test
