#pragma once
// What the business pool keeps per tracker connection: the IMEI of the last
// report on it, how many reports came, and the peer's address.
//
// Thread contract: safe on any business thread; two events of one connection
// may be handled at once on different threads.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace norvane::gprs {

class ConnectionData {
 public:
  // A number no other connection of this process had: the trackers' link to it.
  uint64_t Id() const { return id_; }

  std::string Imei() const {
    std::lock_guard<std::mutex> hold(lock_);
    return imei_;
  }
  void SetImei(std::string imei) {
    std::lock_guard<std::mutex> hold(lock_);
    imei_ = std::move(imei);
  }
  std::string Address() const {
    std::lock_guard<std::mutex> hold(lock_);
    return address_;
  }
  void SetAddress(std::string address) {
    std::lock_guard<std::mutex> hold(lock_);
    address_ = std::move(address);
  }
  int32_t ReportCount() const { return reportCount_.load(); }
  void CountReport() { reportCount_.fetch_add(1); }

  // True the first time only: the end of the connection is reported once.
  bool MarkClosedReported() { return !closedReported_.exchange(true); }

  // address + " - " + report count.
  std::string Text() const { return Address() + " - " + std::to_string(ReportCount()); }

 private:
  static uint64_t NextId() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
  }

  const uint64_t id_ = NextId();
  mutable std::mutex lock_;
  std::string imei_;
  std::atomic<int32_t> reportCount_{0};
  std::string address_;
  std::atomic<bool> closedReported_{false};
};

}  // namespace norvane::gprs
