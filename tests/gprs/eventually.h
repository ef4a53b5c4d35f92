#pragma once
// Waits, polling, for a condition that the server's threads bring about: for
// tests that can only observe the server from outside.
#include <chrono>
#include <functional>
#include <thread>

namespace norvane::test {

inline bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace norvane::test
