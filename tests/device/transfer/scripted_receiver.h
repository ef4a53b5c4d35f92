#pragma once
// An in-memory YMODEM receiver that answers the sender's packets by a script:
// it checks every packet it gets, keeps them, and can refuse a block, cancel,
// or fall silent at a chosen packet. Reads never wait, so tests of time-outs
// run at once.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "device/transfer/byte_link.h"

namespace norvane::test {

struct ReceivedPacket {
  uint8_t type = 0;        // SOH, STX or EOT
  uint8_t number = 0;
  bool numberComplementOk = false;
  bool checkOk = false;    // CRC or checksum, as the receiver's mode expects
  std::vector<uint8_t> data;
};

enum class ReceiverFault {
  kNak,          // answer NAK once
  kCancelTwice,  // answer CAN CAN
  kSilence,      // answer nothing, now and ever after
  kCrcRequest,   // answer "C" (asks a checksum sender to switch to CRC)
  kAckOnly,      // acknowledge, but do not ask for the next file
  kNoise,        // from now on the line carries nothing but noise
  kLost,         // the packet is lost (cleared from the input unread); the next is answered
};

class ScriptedReceiver : public transfer::ByteLink {
 public:
  // `start`: 'C', NAK or 'G', offered whenever the sender waits for input before
  // the header has come, as a waiting receiver repeats it; `starts` false: never.
  explicit ScriptedReceiver(uint8_t start, bool starts = true);

  // Answers the packet with this index (0 = the header) with `fault` instead.
  void FaultAt(size_t packetIndex, ReceiverFault fault) { faults_[packetIndex] = fault; }
  // Bytes accepted per Write call (0: all), to make the sender write in parts.
  void LimitWrites(int bytes) { writeLimit_ = bytes; }
  // Queues bytes for the sender to read before anything else (stale input).
  void Say(std::vector<uint8_t> bytes) { outbox_.insert(outbox_.end(), bytes.begin(), bytes.end()); }

  int Write(const uint8_t* data, int count, int timeoutMs) override;
  int Read(uint8_t* buffer, int count, int timeoutMs) override;

  const std::vector<ReceivedPacket>& packets() const { return packets_; }
  // The file's bytes as announced by the header: data blocks cut to its size.
  std::vector<uint8_t> FileData() const;

 private:
  void TakePackets();
  void Answer(const ReceivedPacket& packet);

  uint8_t start_;
  bool crc_;
  bool streaming_;
  bool starts_;
  bool silent_ = false;
  bool noisy_ = false;
  bool headerSeen_ = false;
  int writeLimit_ = 0;
  std::map<size_t, ReceiverFault> faults_;
  std::vector<uint8_t> inbox_;
  std::deque<uint8_t> outbox_;
  std::vector<ReceivedPacket> packets_;
};

}  // namespace norvane::test
