#pragma once
// What the business pool keeps per tracker connection: the IMEI of the last
// report on it, how many reports came, the peer's address and its read flow.
//
// Thread contract: safe on any business thread; two events of one connection
// may be handled at once on different threads.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "gprs/read_flow.h"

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

  // The opening and the end of a connection are dispatched as separate events
  // and may be handled on two workers at once, the end first. The user must
  // hear of the opening before the end, and of each once: a handler that keeps
  // a connection it heard of after its end would hold it forever.
  //
  // After the opening was reported: true when the end came meanwhile and is now
  // to be reported.
  bool MarkOpenReported() {
    std::lock_guard<std::mutex> hold(lock_);
    openReported_ = true;
    return TakeEndToReport();
  }
  // When the end is handled: true when it is to be reported now; false when it
  // was reported already or the opening is still being reported (the opening's
  // worker reports it then).
  bool MarkEnded() {
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
    return TakeEndToReport();
  }

  ReadFlow& Flow() { return flow_; }

  // address + " - " + report count.
  std::string Text() const { return Address() + " - " + std::to_string(ReportCount()); }

 private:
  bool TakeEndToReport() {
    if (!openReported_ || !ended_ || endReported_) return false;
    endReported_ = true;
    return true;
  }
  static uint64_t NextId() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
  }

  const uint64_t id_ = NextId();
  mutable std::mutex lock_;
  std::string imei_;
  std::atomic<int32_t> reportCount_{0};
  std::string address_;
  bool openReported_ = false;
  bool ended_ = false;
  bool endReported_ = false;
  ReadFlow flow_;
};

}  // namespace norvane::gprs
