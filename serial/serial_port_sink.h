#pragma once
// What an open SerialPort tells its owner: every received byte and the line
// events of its event mask, each with the port number.
//
// Thread contract: every call arrives on the port's event thread, in the order
// the bytes and events happened. An owner that lives on a user-interface
// thread queues them to that thread; it must not block the event thread for
// long and must not call back into the port from these calls.
#include <cstdint>

namespace norvane::serial {

// The notices, numbered like the owner-window messages they stand for.
enum class SerialNotice : uint32_t {
  kBreak = 0x401,
  kCts = 0x402,
  kError = 0x404,
  kRing = 0x405,
  kByte = 0x407,
  kFlagChar = 0x408,
};

class SerialPortSink {
 public:
  virtual ~SerialPortSink() = default;
  virtual void OnSerialByte(uint8_t byte, unsigned port) = 0;
  // Line events other than received bytes; most owners ignore them.
  virtual void OnSerialNotice(SerialNotice /*notice*/, unsigned /*port*/) {}
};

}  // namespace norvane::serial
