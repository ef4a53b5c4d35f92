/*
 * Acts as the far end of a byte link in memory, driven by the sender's own calls. Write adds to
 * inbox_, from which TakePackets cuts complete packets, checks and stores them, and hands each to
 * Answer, which queues the reply in outbox_ for a later Read. Staged faults are looked up by
 * packet index, and the silent and noisy states they set last. FileData rebuilds the file from the
 * stored packets.
 */
#include "tests/device/transfer/scripted_receiver.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "device/transfer/ymodem_block.h"

namespace norvane::test {

using namespace norvane::transfer;

ScriptedReceiver::ScriptedReceiver(uint8_t start, bool starts)
    : start_(start), crc_(start != kNak), streaming_(start == kStreamStart), starts_(starts) {}

int ScriptedReceiver::Write(const uint8_t* data, int count, int /*timeoutMs*/) {
  const int taken = writeLimit_ > 0 ? std::min(count, writeLimit_) : count;
  inbox_.insert(inbox_.end(), data, data + taken);
  TakePackets();
  return taken;
}

int ScriptedReceiver::Read(uint8_t* buffer, int count, int timeoutMs) {
  if (noisy_) {
    std::fill_n(buffer, count, static_cast<uint8_t>('x'));
    return count;
  }
  // A read with no wait gets no start character, and neither does one made after part of a packet
  // has come in.
  if (outbox_.empty() && starts_ && !silent_ && packets_.empty() && inbox_.empty() && timeoutMs > 0) outbox_.push_back(start_);
  int n = 0;
  while (n < count && !outbox_.empty()) {
    buffer[n++] = outbox_.front();
    outbox_.pop_front();
  }
  return n;
}

void ScriptedReceiver::TakePackets() {
  while (!inbox_.empty()) {
    ReceivedPacket packet;
    packet.type = inbox_[0];
    size_t length = 1;
    if (packet.type == kSoh || packet.type == kStx) {
      const size_t dataSize = packet.type == kStx ? kLargeBlockBytes : kSmallBlockBytes;
      // Type, number and complement take 3 bytes, then come the data and the check: 3 + 128 + 2 =
      // 133 for a small block with CRC. A shorter inbox is kept until a later Write completes it.
      length = 3 + dataSize + (crc_ ? 2 : 1);
      if (inbox_.size() < length) return;
      packet.number = inbox_[1];
      packet.numberComplementOk = inbox_[2] == static_cast<uint8_t>(255 - inbox_[1]);
      packet.data.assign(inbox_.begin() + 3, inbox_.begin() + 3 + static_cast<std::ptrdiff_t>(dataSize));
      if (crc_) {
        const uint16_t crc = Crc16(packet.data.data(), dataSize);
        packet.checkOk = inbox_[3 + dataSize] == (crc >> 8) && inbox_[4 + dataSize] == (crc & 0xFF);
      } else {
        packet.checkOk = inbox_[3 + dataSize] == Checksum8(packet.data.data(), dataSize);
      }
    } else {
      packet.checkOk = packet.type == kEot;
    }
    inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(length));
    packets_.push_back(packet);
    Answer(packets_.back());
  }
}

void ScriptedReceiver::Answer(const ReceivedPacket& packet) {
  if (silent_) return;
  // The packet is already stored, so its index is the count less one. Repeats count as well: after
  // a NAK at index 1 the resent block has index 2 and is answered normally.
  const auto fault = faults_.find(packets_.size() - 1);
  if (fault != faults_.end()) {
    switch (fault->second) {
      case ReceiverFault::kNak: outbox_.push_back(kNak); return;
      case ReceiverFault::kCancelTwice: outbox_.insert(outbox_.end(), {kCan, kCan}); return;
      case ReceiverFault::kSilence: silent_ = true; return;
      case ReceiverFault::kCrcRequest:
        crc_ = true;
        outbox_.push_back(kCrcStart);
        return;
      case ReceiverFault::kLost: return;
      case ReceiverFault::kNoise:
        noisy_ = true;
        return;
      case ReceiverFault::kAckOnly:
        headerSeen_ = true;
        outbox_.push_back(kAck);
        return;
    }
  }
  if (packet.type == kEot) {
    outbox_.insert(outbox_.end(), {kAck, start_});
    return;
  }
  if (!packet.checkOk || !packet.numberComplementOk) {
    outbox_.push_back(kNak);
    return;
  }
  // Block numbers wrap after 255, so a later number 0 is a data block; headerSeen_ keeps it from
  // being taken for the header.
  if (packet.number == 0 && !headerSeen_) {
    headerSeen_ = true;
    if (!streaming_) outbox_.push_back(kAck);
    outbox_.push_back(start_);
  } else if (!streaming_) {
    outbox_.push_back(kAck);
  }
}

std::vector<uint8_t> ScriptedReceiver::FileData() const {
  std::vector<uint8_t> file;
  if (packets_.empty()) return file;
  const std::vector<uint8_t>& header = packets_.front().data;
  const auto nul = std::find(header.begin(), header.end(), 0);
  const std::string sizeText(nul + 1, std::find(nul + 1, header.end(), 0));
  const size_t size = std::strtoull(sizeText.c_str(), nullptr, 10);
  uint8_t expected = 1;
  for (size_t i = 1; i < packets_.size() && packets_[i].type != kEot; ++i) {
    // expected wraps from 255 to 0 just as the block numbers do.
    if (!packets_[i].checkOk || packets_[i].number != expected) continue;  // damaged, or a repeat
    file.insert(file.end(), packets_[i].data.begin(), packets_[i].data.end());
    ++expected;
  }
  // Cuts the padding of the last block: 1500 bytes sent as 1024 + 4 * 128 = 1536 come back as
  // 1500.
  file.resize(std::min(file.size(), size));
  return file;
}

}  // namespace norvane::test
