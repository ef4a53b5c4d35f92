#pragma once
// A KV-310 loader built around lrzsz's real YMODEM receiver: on the product's
// pseudo-terminal it answers the download request "1" with a text holding
// "ort", then relays the bytes between the product and `rb --ymodem` running
// on a second pseudo-terminal until rb ends, then answers the restart
// request "2" with "sp!". Runs on its own thread.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/pty_pair.h"

namespace norvane::test {

class RbLoader {
 public:
  static constexpr int kStepTimeoutMs = 30000;

  // `receiveFolder` is where rb saves the file.
  RbLoader(PtyPair& product, std::filesystem::path receiveFolder);
  ~RbLoader();  // stops the relay and rb
  RbLoader(const RbLoader&) = delete;
  RbLoader& operator=(const RbLoader&) = delete;

  // rb's exit status (-1 while it has not ended or never started).
  int rbStatus() const { return rbStatus_.load(); }
  bool restartRequested() const { return restartRequested_.load(); }

 private:
  void Run();
  bool AwaitFromProduct(const std::string& text);
  void Relay(class RbReceiver& rb);

  PtyPair& product_;
  PtyPair rbSide_;
  std::filesystem::path folder_;
  std::atomic<bool> stop_{false};
  std::atomic<int> rbStatus_{-1};
  std::atomic<bool> restartRequested_{false};
  // The last bytes relayed each way.
  std::string fromProduct_;
  std::string fromRb_;
  std::thread thread_;
};

}  // namespace norvane::test
