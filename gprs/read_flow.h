#pragma once
// Flow control of one connection's receiving. A connection's messages wait for
// the business pool, which every connection shares: a connection with a few
// messages waiting is not read again until they are handled. So one flooding
// client cannot fill the shared queue and starve the others, and what the
// server holds for a connection stays bounded: unread bytes stay in the
// kernel, and TCP slows the sender down.
//
// Thread contract: safe on any thread. One reader per connection at a time
// (the thread handling its receive), and any number of business workers.
#include <cstdint>
#include <mutex>

#include "gprs/io_buffer.h"

namespace norvane::gprs {

class ReadFlow {
 public:
  static constexpr uint32_t kMaxWaitingMessages = 8;
  // A parked reader resumes once this few messages are left waiting.
  static constexpr uint32_t kResumeAtWaitingMessages = kMaxWaitingMessages / 2;

  ReadFlow() = default;
  ~ReadFlow();  // gives back a buffer still parked
  ReadFlow(const ReadFlow&) = delete;
  ReadFlow& operator=(const ReadFlow&) = delete;

  // How many more messages the reader may hand over now.
  uint32_t Room() const;
  void MessageDispatched();
  // The reader's turn ends. When the waiting messages leave no room, keeps
  // `buffer` (bytes received and not yet handed over; may be null) with a
  // reference of its own and returns true: reading resumes from MessageHandled.
  bool ParkWhenFull(CIOBuffer* buffer);
  // A message was handled. True when the parked reader is to resume now;
  // `resumeWith` is then the buffer it kept (may be null), whose reference
  // passes to the caller.
  bool MessageHandled(CIOBuffer*& resumeWith);

 private:
  mutable std::mutex lock_;
  uint32_t waiting_ = 0;
  bool parked_ = false;
  CIOBuffer* parkedBuffer_ = nullptr;
};

}  // namespace norvane::gprs
