/*
 * One mutex guards all that is recorded, and each change wakes a condition variable, so a test
 * thread can wait for what the server delivers on other threads. The fields are public for the
 * conditions given to WaitFor, which run with the mutex already held. Such a condition must read
 * the fields directly: a locking getter would lock the same mutex twice.
 */
#pragma once
// A business handler for GPRS service tests: records every connection event and
// message, and answers each message with "$OK!".
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "gprs/gprs_business_handler.h"

namespace norvane::test {

using gprs::ConnectionData;
using gprs::CSocketServer;
using gprs::GprsBusinessHandler;

class RecordingHandler : public GprsBusinessHandler {
 public:
  void OnConnectionOpened(CSocketServer::Socket&, ConnectionData& data) override {
    std::lock_guard<std::mutex> hold(lock_);
    addresses_.push_back(data.Address());
    changed_.notify_all();
  }
  void OnConnectionClosed(CSocketServer::Socket&, ConnectionData&) override {
    std::lock_guard<std::mutex> hold(lock_);
    ++closed_;
    changed_.notify_all();
  }
  void OnMessage(CSocketServer::Socket& socket, ConnectionData& data, std::string_view message) override {
    data.CountReport();
    {
      std::lock_guard<std::mutex> hold(lock_);
      messages_.emplace_back(message);
      changed_.notify_all();
    }
    // Written after the mutex is released, so no socket call runs under it. A test can therefore
    // see the message recorded before its answer has arrived.
    socket.Write("$OK!", false);
  }

  // Returns the condition's last value, so false means that the time ran out.
  bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 15000) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), condition);
  }
  std::vector<std::string> Messages() {
    std::lock_guard<std::mutex> hold(lock_);
    return messages_;
  }
  size_t Opened() {
    std::lock_guard<std::mutex> hold(lock_);
    return addresses_.size();
  }
  size_t Closed() {
    std::lock_guard<std::mutex> hold(lock_);
    return closed_;
  }
  std::vector<std::string> Addresses() {
    std::lock_guard<std::mutex> hold(lock_);
    return addresses_;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> addresses_;
  std::vector<std::string> messages_;
  size_t closed_ = 0;
};

}  // namespace norvane::test
