#include "device/transfer/ymodem_sender.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>

#include "device/transfer/ymodem_block.h"

namespace norvane::transfer {
namespace {

// What one received character means to the block being sent.
enum Judgement : int {
  kNothing = 0,  // no character arrived in time
  kAcked = 1,
  kOther = 2,
};

// WritePacket's answer when the receiver spoke up between partial writes.
constexpr int kRefusedMidWrite = 1;

// Receivers stop at two CANs in a row; the rest make up for one lost to noise.
constexpr int kAbortCanCount = 5;
constexpr int kAbortWriteMs = 200;

}  // namespace

YmodemSender::YmodemSender(ByteLink& link, YmodemTimeouts timeouts) : link_(link), timeouts_(timeouts) {}

int YmodemSender::Send(std::string_view fileName, uint64_t size, TransferSource& source, int startTimeoutMs) {
  largeBlocksAllowed_ = true;
  const std::optional<std::vector<uint8_t>> header = BuildHeaderData(fileName, size);
  if (!header) return kYmodemHeaderTooLong;

  int result = WaitForReceiver(startTimeoutMs);
  if (result == kYmodemCancelledBySender) return Abort(result);
  if (result != kYmodemOk) return result;

  blockNumber_ = 0;
  result = SendData(header->data(), header->size());
  if (result != kYmodemOk) return result;
  result = ExpectStartCharacter();
  if (result != kYmodemOk) return result;

  blockNumber_ = 1;
  std::array<uint8_t, kLargeBlockBytes> buffer{};
  for (;;) {
    if (CancelRequested()) return Abort(kYmodemCancelledBySender);
    const int got = source.Read(buffer.data(), kLargeBlockBytes);
    if (got < 0) return Abort(kYmodemSourceFailed);
    if (got == 0) break;
    result = SendData(buffer.data(), static_cast<size_t>(got));
    if (result != kYmodemOk) return result;
  }
  result = Transmit(nullptr, 0, 0, Packet::kEndOfFile);
  if (result != kYmodemOk) return result;
  result = ExpectStartCharacter();
  if (result != kYmodemOk) return result;

  // The empty header ends the batch; receivers expect it all zeros. The file
  // is complete and acknowledged by now, and a receiver that ends at once may
  // never get its answer out (rb on a pseudo-terminal flushes it away), so
  // silence here, after a few tries, is a finished batch, not a failure.
  blockNumber_ = 0;
  const std::array<uint8_t, kSmallBlockBytes> endOfBatch{};
  return Transmit(endOfBatch.data(), endOfBatch.size(), kSmallBlockBytes, Packet::kEndOfBatch);
}

int YmodemSender::WaitForReceiver(int timeoutMs) {
  // Whatever came before this transfer (loader chatter, old start characters)
  // is not an answer, except that a receiver already waiting said so with its
  // last byte and may not say it again for seconds.
  uint8_t ch = 0;
  uint8_t last = 0;
  while (link_.Read(&ch, 1, 0) > 0) last = ch;
  cancelCount_ = 0;
  startPending_ = false;
  if (TakeStartCharacter(last)) return kYmodemOk;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, timeouts_.startMinimumMs));
  while (std::chrono::steady_clock::now() < deadline) {
    if (CancelRequested()) return kYmodemCancelledBySender;
    const int got = link_.Read(&ch, 1, timeouts_.startPollMs);
    if (got < 0) return got;
    if (got > 0 && TakeStartCharacter(ch)) return kYmodemOk;
  }
  return kYmodemTimeout;
}

bool YmodemSender::TakeStartCharacter(uint8_t ch) {
  if (ch != kCrcStart && ch != kNak && ch != kStreamStart) return false;
  startCharacter_ = ch;
  crcMode_ = ch != kNak;
  ackEachBlock_ = ch != kStreamStart;
  return true;
}

int YmodemSender::ExpectStartCharacter() {
  if (startPending_) {
    startPending_ = false;
    return kYmodemOk;
  }
  uint8_t ch = 0;
  for (;;) {
    const int got = link_.Read(&ch, 1, timeouts_.restartMs);
    if (got < 0) return got;
    if (got == 0) return kYmodemUnexpectedStart;
    // A streaming receiver acknowledges EOT after the sender stopped listening
    // for it; that late ACK is not the answer to the next header.
    if (ch == kAck && !ackEachBlock_) continue;
    return ch == startCharacter_ ? kYmodemOk : kYmodemUnexpectedStart;
  }
}

int YmodemSender::SendData(const uint8_t* data, size_t size) {
  size_t offset = 0;
  while (offset < size) {
    const int blockSize = BlockDataSize(size - offset, largeBlocksAllowed_);
    const size_t used = std::min(size - offset, static_cast<size_t>(blockSize));
    const int result = Transmit(data + offset, used, blockSize, Packet::kBlock);
    if (result != kYmodemOk) return result;
    offset += used;
  }
  return kYmodemOk;
}

int YmodemSender::Transmit(const uint8_t* data, size_t size, int blockSize, Packet kind) {
  const bool endOfBatch = kind == Packet::kEndOfBatch;
  for (int attempt = 0; attempt < kYmodemMaxBlockTries; ++attempt) {
    // Built anew each try: a "C" may have switched checksum mode to CRC.
    const std::vector<uint8_t> packet = kind == Packet::kEndOfFile
                                            ? std::vector<uint8_t>{kEot}
                                            : FrameBlock(blockNumber_, data, size, blockSize, crcMode_);
    const int written = WritePacket(packet);
    if (written < 0) return written;
    if (written == kRefusedMidWrite) {
      const int drained = DrainJudging();
      if (drained < 0) return drained;
      continue;
    }
    uint8_t ch = 0;
    if (!ackEachBlock_) {
      const int judged = ReadAndJudge(0, ch);
      if (judged < 0) return judged;
      // A streaming receiver may already ask for the next file; that request
      // must not be lost to this look at the line.
      if (judged == kOther && ch == startCharacter_) startPending_ = true;
      ++blockNumber_;
      return kYmodemOk;
    }
    const int judged = ReadAndJudge(endOfBatch ? timeouts_.endOfBatchMs : timeouts_.ackMs, ch);
    if (judged < 0) return endOfBatch && judged != kYmodemCancelled ? kYmodemOk : judged;
    if (judged == kNothing) {
      // A receiver may clear its input right after each answer (rb does),
      // losing a packet that came quickly: silence makes the packet go again,
      // as a refusal does, and fails only when the last try met it too.
      const int tries = endOfBatch ? kYmodemEndOfBatchTries : kYmodemMaxBlockTries;
      if (attempt + 1 < tries) continue;
      return endOfBatch ? kYmodemOk : kYmodemTimeout;
    }
    if (judged == kAcked) {
      ++blockNumber_;
      return kYmodemOk;
    }
    if (ch == kCrcStart && !crcMode_) {
      crcMode_ = true;
      continue;
    }
    const int drained = DrainJudging();
    if (drained < 0) return drained;
  }
  return kYmodemRetriesExhausted;
}

int YmodemSender::WritePacket(const std::vector<uint8_t>& packet) {
  size_t done = 0;
  while (done < packet.size()) {
    const int wrote = link_.Write(packet.data() + done, static_cast<int>(packet.size() - done), timeouts_.writeMs);
    if (wrote < 0) return wrote;
    if (wrote == 0) return kYmodemTimeout;
    done += static_cast<size_t>(wrote);
    if (done < packet.size()) {
      uint8_t ch = 0;
      const int judged = ReadAndJudge(timeouts_.betweenWritesMs, ch);
      if (judged < 0) return judged;
      if (judged == kOther) return kRefusedMidWrite;
    }
  }
  return kYmodemOk;
}

int YmodemSender::Abort(int result) {
  std::array<uint8_t, kAbortCanCount> cans{};
  cans.fill(kCan);
  link_.Write(cans.data(), static_cast<int>(cans.size()), kAbortWriteMs);
  return result;
}

int YmodemSender::ReadAndJudge(int timeoutMs, uint8_t& ch) {
  const int got = link_.Read(&ch, 1, timeoutMs);
  if (got < 0) return got;
  if (got == 0) return kNothing;
  if (ch == kCan) {
    if (cancelCount_ != 0) return kYmodemCancelled;
    ++cancelCount_;
    return kOther;
  }
  cancelCount_ = 0;
  return ch == kAck ? kAcked : kOther;
}

int YmodemSender::DrainJudging() {
  // Judged rather than dropped, so that a receiver's CAN CAN ends the transfer
  // even when it arrives while the line is being drained.
  // Bounded, so a line full of noise costs a retry instead of hanging the transfer.
  uint8_t ch = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts_.drainLimitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const int judged = ReadAndJudge(timeouts_.drainMs, ch);
    if (judged < 0) return judged;
    if (judged == kNothing) return kYmodemOk;
  }
  return kYmodemOk;
}

}  // namespace norvane::transfer
