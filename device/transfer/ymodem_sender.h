#pragma once
// Sends one file as a YMODEM batch (header block, data, EOT, empty header that
// ends the batch) over a ByteLink. The receiver picks the mode with its start
// character: "C" CRC-16, NAK 8-bit checksum, "G" CRC-16 streaming without
// per-block acknowledgements. A batch the sender gives up on (the operator
// cancelled, the file could not be read) is ended with CAN, so the receiver
// stops at once instead of waiting out its own time-outs.
//
// Thread contract: a sender is used by one thread; Send blocks until the batch
// has ended or failed.
#include <cstdint>
#include <string_view>
#include <vector>

#include "device/transfer/byte_link.h"
#include "device/transfer/transfer_cancel.h"
#include "device/transfer/transfer_source.h"

namespace norvane::transfer {

// Result codes of Send.
enum YmodemResult : int {
  kYmodemOk = 0,
  kYmodemTimeout = -200,
  kYmodemRetriesExhausted = -201,
  kYmodemSourceFailed = -300,
  kYmodemUnexpectedStart = -301,
  kYmodemCancelled = -302,
  kYmodemHeaderTooLong = -303,
  kYmodemCancelledBySender = -304,  // the operator's Cancel
};

// Every wait of the protocol. The defaults are the product's; tests shrink them.
struct YmodemTimeouts {
  int startMinimumMs = 11000;    // the receiver's first start character: never waited for less
  int startPollMs = 10;          // one poll while waiting for it
  int restartMs = 11000;         // the start character again after the header and after EOT
  int ackMs = 3000;              // the acknowledgement of one block
  int endOfBatchMs = 500;        // the answer to the empty header that ends the batch
  int drainMs = 500;             // per character while draining after a refusal
  int drainLimitMs = 10000;      // a line that never falls quiet is drained no longer than this
  int writeMs = 1000;            // one write call
  int betweenWritesMs = 10;      // peek for a reply between partial writes
};

inline constexpr int kYmodemMaxBlockTries = 10;
// The empty header that ends the batch goes at most this often while unanswered.
inline constexpr int kYmodemEndOfBatchTries = 3;

class YmodemSender {
 public:
  explicit YmodemSender(ByteLink& link, YmodemTimeouts timeouts = {});

  // Looked at while waiting for the receiver's start and before each block.
  void SetCancel(const TransferCancel* cancel) { cancel_ = cancel; }

  // Sends `size` bytes from `source` as the file `fileName` (the name as it goes
  // into the header). `startTimeoutMs` bounds the wait for the receiver's start.
  int Send(std::string_view fileName, uint64_t size, TransferSource& source, int startTimeoutMs);

 private:
  int WaitForReceiver(int timeoutMs);
  // Sets the mode when `ch` is a receiver's start character.
  bool TakeStartCharacter(uint8_t ch);
  int ExpectStartCharacter();
  int SendData(const uint8_t* data, size_t size);
  enum class Packet { kBlock, kEndOfFile, kEndOfBatch };
  int Transmit(const uint8_t* data, size_t size, int blockSize, Packet kind);
  int WritePacket(const std::vector<uint8_t>& packet);
  int ReadAndJudge(int timeoutMs, uint8_t& ch);
  int DrainJudging();
  bool CancelRequested() const { return cancel_ && cancel_->requested(); }
  // Ends the batch from this side; returns `result`.
  int Abort(int result);

  ByteLink& link_;
  YmodemTimeouts timeouts_;
  const TransferCancel* cancel_ = nullptr;
  uint8_t blockNumber_ = 0;
  bool crcMode_ = false;
  bool ackEachBlock_ = true;
  uint8_t startCharacter_ = 0;
  int cancelCount_ = 0;
  bool startPending_ = false;  // the start character came while no answer was awaited
  bool largeBlocksAllowed_ = false;
};

}  // namespace norvane::transfer
