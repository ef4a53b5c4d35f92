/*
 * Balances dispatched against handled messages under one lock, parking the reader between the two.
 */
#include "gprs/read_flow.h"

namespace norvane::gprs {

ReadFlow::~ReadFlow() {
  if (parkedBuffer_) parkedBuffer_->Release();
}

uint32_t ReadFlow::Room() const {
  std::lock_guard<std::mutex> hold(lock_);
  return waiting_ >= kMaxWaitingMessages ? 0 : kMaxWaitingMessages - waiting_;
}

void ReadFlow::MessageDispatched() {
  std::lock_guard<std::mutex> hold(lock_);
  ++waiting_;
}

bool ReadFlow::ParkWhenFull(CIOBuffer* buffer) {
  std::lock_guard<std::mutex> hold(lock_);
  // Test and parking share one lock hold; otherwise the last handler could slip between, leaving
  // nobody to resume.
  if (waiting_ < kMaxWaitingMessages) return false;
  parked_ = true;
  if (buffer) buffer->AddRef();
  parkedBuffer_ = buffer;
  return true;
}

bool ReadFlow::MessageHandled(CIOBuffer*& resumeWith) {
  std::lock_guard<std::mutex> hold(lock_);
  if (waiting_ > 0) --waiting_;
  // Parked at 8, handlers leaving 7, 6 and 5 return false; the one leaving 4 resumes.
  if (!parked_ || waiting_ > kResumeAtWaitingMessages) return false;
  parked_ = false;
  resumeWith = parkedBuffer_;
  parkedBuffer_ = nullptr;
  return true;
}

}  // namespace norvane::gprs
