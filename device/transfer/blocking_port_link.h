#pragma once
// The YMODEM sender's byte link over the blocking serial port.
//
// Thread contract: as the port: one thread at a time.
#include "device/transfer/byte_link.h"
#include "serial/blocking_serial_port.h"

namespace norvane::transfer {

class BlockingPortLink : public ByteLink {
 public:
  explicit BlockingPortLink(serial::BlockingSerialPort& port) : port_(port) {}

  int Write(const uint8_t* data, int count, int timeoutMs) override {
    return port_.Write({data, static_cast<size_t>(count)}, timeoutMs);
  }
  int Read(uint8_t* buffer, int count, int timeoutMs) override {
    return port_.Read({buffer, static_cast<size_t>(count)}, timeoutMs);
  }

 private:
  serial::BlockingSerialPort& port_;
};

}  // namespace norvane::transfer
