// The sender against a scripted receiver: the modes a receiver picks and the
// faults a real receiver does not produce on demand.
#include "device/transfer/ymodem_sender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "device/transfer/ymodem_block.h"
#include "tests/device/transfer/memory_source.h"
#include "tests/device/transfer/scripted_receiver.h"

namespace norvane::transfer {
namespace {

using test::MemorySource;
using test::PatternBytes;
using test::ReceiverFault;
using test::ScriptedReceiver;

// Short enough that failing cases end at once, long enough never to fire by accident.
YmodemTimeouts FastTimeouts() {
  YmodemTimeouts t;
  // SendPattern passes a start time-out of 0, so this floor is the wait that really applies there:
  // the sender raises a smaller value to it.
  t.startMinimumMs = 200;
  t.restartMs = 200;
  t.ackMs = 200;
  t.drainMs = 20;
  t.drainLimitMs = 30;
  return t;
}

// Runs one transfer with a fresh sender and returns its result code. The size serves both as the
// length of the pattern and as the size announced in the header, so a test whose source has to
// fail part-way builds its own MemorySource instead.
int SendPattern(ScriptedReceiver& receiver, size_t size, const std::string& name = "main.bin") {
  MemorySource source(PatternBytes(size));
  YmodemSender sender(receiver, FastTimeouts());
  return sender.Send(name, size, source, 0);
}

// Lists the type of each recorded packet in sending order. Repeats and the EOT are included, so
// one comparison checks the sequence and the number of tries together.
std::vector<uint8_t> Types(const ScriptedReceiver& receiver) {
  std::vector<uint8_t> types;
  for (const auto& p : receiver.packets()) types.push_back(p.type);
  return types;
}

struct ModeCase {
  const char* label;
  uint8_t start;
  size_t checkBytes;  // after the data: 2 for CRC-16, 1 for the checksum
};

class YmodemModeTest : public ::testing::TestWithParam<ModeCase> {};

// 1500 bytes split into 1024 + 476, and 476 needs four 128-byte blocks. The packets therefore sit
// at fixed indexes: 0 is the header, 1 to 5 the data, 6 the EOT and 7 the empty header that ends
// the batch.
TEST_P(YmodemModeTest, SendsTheBatchInTheReceiversMode) {
  ScriptedReceiver receiver(GetParam().start);
  ASSERT_EQ(SendPattern(receiver, 1500), kYmodemOk);

  // Header, one 1024-byte block, four 128-byte blocks, EOT, end of batch.
  EXPECT_EQ(Types(receiver), (std::vector<uint8_t>{kSoh, kStx, kSoh, kSoh, kSoh, kSoh, kEot, kSoh}));
  for (const auto& p : receiver.packets()) {
    EXPECT_TRUE(p.checkOk);
    // An EOT is a single byte without a block number, so there is no complement to check.
    if (p.type != kEot) {
      EXPECT_TRUE(p.numberComplementOk);
    }
  }
  const auto& packets = receiver.packets();
  EXPECT_EQ(packets[0].number, 0);
  for (uint8_t i = 1; i <= 5; ++i) EXPECT_EQ(packets[i].number, i);
  EXPECT_EQ(packets[7].number, 0);
  // 1500 - 1024 - 3 * 128 = 92 bytes in the last block, then padding.
  EXPECT_EQ(packets[5].data[91], PatternBytes(1500)[1499]);
  EXPECT_EQ(packets[5].data[92], kPadByte);
  EXPECT_EQ(packets[5].data[127], kPadByte);
  // A header block of zeros has an empty file name, which tells the receiver that no further file
  // follows.
  EXPECT_EQ(packets[7].data, std::vector<uint8_t>(128, 0));
  // The data blocks carried 1024 + 4 * 128 = 1536 bytes, so equality with the 1500-byte pattern
  // also shows that the 36 padding bytes are not part of FileData().
  EXPECT_EQ(receiver.FileData(), PatternBytes(1500));
}

INSTANTIATE_TEST_SUITE_P(Modes, YmodemModeTest,
                         ::testing::Values(ModeCase{"crc", kCrcStart, 2}, ModeCase{"checksum", kNak, 1},
                                           ModeCase{"streaming", kStreamStart, 2}),
                         [](const ::testing::TestParamInfo<ModeCase>& param) {
                           // The label becomes part of the test's name, where GoogleTest does not
                           // accept spaces, so these labels stay single words.
                           return std::string(param.param.label);
                         });

// The table lists data blocks only. The edges matter: 129 bytes go as two short blocks rather than
// one long one, 1025 bytes leave a single byte for a short block, and an empty file goes from the
// header straight to the EOT.
TEST(YmodemSenderTest, FileSizesCutIntoTheRightBlocks) {
  const struct {
    size_t size;
    std::vector<uint8_t> dataTypes;
  } cases[] = {
      {0, {}},
      {1, {kSoh}},
      {128, {kSoh}},
      {129, {kSoh, kSoh}},
      {1024, {kStx}},
      {1025, {kStx, kSoh}},
      {2048, {kStx, kStx}},
  };
  for (const auto& c : cases) {
    ScriptedReceiver receiver(kCrcStart);
    ASSERT_EQ(SendPattern(receiver, c.size), kYmodemOk) << c.size;
    // Wraps the data blocks in the fixed packets: file header in front, EOT and empty header
    // behind. For 1025 bytes this gives SOH, STX, SOH, EOT, SOH.
    std::vector<uint8_t> expected{kSoh};
    expected.insert(expected.end(), c.dataTypes.begin(), c.dataTypes.end());
    expected.insert(expected.end(), {kEot, kSoh});
    EXPECT_EQ(Types(receiver), expected) << c.size;
    EXPECT_EQ(receiver.FileData(), PatternBytes(c.size)) << c.size;
  }
}

TEST(YmodemSenderTest, HeaderCarriesNameAndSize) {
  ScriptedReceiver receiver(kCrcStart);
  ASSERT_EQ(SendPattern(receiver, 1500, "main.bin"), kYmodemOk);
  const std::vector<uint8_t>& header = receiver.packets().front().data;
  // 13 is 8 for the name, 1 for the NUL and 4 for the digits. The literal is split because
  // "\01500" would be read as the octal escape \015 followed by "00", and the explicit length
  // keeps the string from ending at the NUL.
  EXPECT_EQ(std::string(header.begin(), header.begin() + 13), std::string("main.bin\0" "1500", 13));
}

TEST(YmodemSenderTest, NakedBlockGoesOutAgain) {
  ScriptedReceiver receiver(kCrcStart);
  receiver.FaultAt(2, ReceiverFault::kNak);  // the second data block
  ASSERT_EQ(SendPattern(receiver, 2048 + 128), kYmodemOk);
  const auto& packets = receiver.packets();
  // One header, three blocks (1024, 1024, 128) plus one repeat, then the EOT and the empty header:
  // seven packets.
  ASSERT_EQ(packets.size(), 1u + 4u + 2u);
  EXPECT_EQ(packets[2].number, 2);
  EXPECT_EQ(packets[3].number, 2);
  EXPECT_EQ(packets[3].data, packets[2].data);
  EXPECT_EQ(receiver.FileData(), PatternBytes(2048 + 128));
}

TEST(YmodemSenderTest, BlockRefusedTenTimesGivesUp) {
  ScriptedReceiver receiver(kCrcStart);
  // Fault indexes count packets as sent, repeats included. Block 1 uses up indexes 1 to 10 with
  // its ten tries, and with the header that makes the 11 packets expected below.
  for (size_t i = 1; i <= 10; ++i) receiver.FaultAt(i, ReceiverFault::kNak);
  EXPECT_EQ(SendPattern(receiver, 100), kYmodemRetriesExhausted);
  EXPECT_EQ(receiver.packets().size(), 11u);
}

TEST(YmodemSenderTest, BlockRefusedNineTimesStillGoesThrough) {
  ScriptedReceiver receiver(kCrcStart);
  // Indexes 1 to 9 are refused, so the tenth and last permitted try, at index 10, is the one
  // accepted.
  for (size_t i = 1; i <= 9; ++i) receiver.FaultAt(i, ReceiverFault::kNak);
  EXPECT_EQ(SendPattern(receiver, 100), kYmodemOk);
  EXPECT_EQ(receiver.FileData(), PatternBytes(100));
}

TEST(YmodemSenderTest, TwoCancelCharactersStopTheTransfer) {
  // Covers a cancel in answer to the header, to the first data block and to a later one. Since
  // indexes start at 0, stopping at once leaves exactly at + 1 packets.
  for (size_t at : {0u, 1u, 3u}) {
    ScriptedReceiver receiver(kCrcStart);
    receiver.FaultAt(at, ReceiverFault::kCancelTwice);
    EXPECT_EQ(SendPattern(receiver, 3000), kYmodemCancelled) << at;
    EXPECT_EQ(receiver.packets().size(), at + 1) << "nothing is sent after the cancel";
  }
}

TEST(YmodemSenderTest, StreamingReceiverCancelStopsTheTransfer) {
  ScriptedReceiver receiver(kStreamStart);
  receiver.FaultAt(1, ReceiverFault::kCancelTwice);
  // Only the result is checked, not the packet count: a streaming sender does not wait for an
  // answer to each block, so more blocks may be out before it reads the cancel.
  EXPECT_EQ(SendPattern(receiver, 3000), kYmodemCancelled);
}

TEST(YmodemSenderTest, SilenceAfterABlockIsATimeout) {
  ScriptedReceiver receiver(kCrcStart);
  // One kSilence fault lasts for the rest of the transfer, so the repeats of the second data block
  // stay unanswered too.
  receiver.FaultAt(2, ReceiverFault::kSilence);
  EXPECT_EQ(SendPattern(receiver, 3000), kYmodemTimeout);
  EXPECT_EQ(receiver.packets().size(), 2u + kYmodemMaxBlockTries);  // the silent block went every time
}

TEST(YmodemSenderTest, LineFullOfNoiseEndsAfterTheRetriesInsteadOfHanging) {
  ScriptedReceiver receiver(kCrcStart);
  receiver.FaultAt(1, ReceiverFault::kNoise);
  // Bytes keep arriving, so the tries are not met by silence, and the result is exhausted retries
  // rather than a time-out.
  EXPECT_EQ(SendPattern(receiver, 300), kYmodemRetriesExhausted);
  EXPECT_EQ(receiver.packets().size(), 1u + kYmodemMaxBlockTries);
}

TEST(YmodemSenderTest, UnansweredPacketGoesAgain) {
  // A receiver that clears its input right after each answer loses a packet
  // that came quickly, and takes the next. A receiver that stays silent ends
  // the transfer with a time-out once every try met silence; except after the
  // file (acknowledged with its EOT): one that quits at once may never get its
  // answer to the empty header out, and that still completes.
  const std::vector<uint8_t> tenHeaders(kYmodemMaxBlockTries, kSoh);
  // In the last case the empty header goes out three times, not the ten of an unanswered file
  // header, before the sender settles for success.
  const struct {
    const char* label;
    size_t packet;
    ReceiverFault fault;
    int result;
    std::vector<uint8_t> types;
  } cases[] = {
      {"file header lost", 0, ReceiverFault::kLost, kYmodemOk, {kSoh, kSoh, kSoh, kEot, kSoh}},
      {"data block lost", 1, ReceiverFault::kLost, kYmodemOk, {kSoh, kSoh, kSoh, kEot, kSoh}},
      {"EOT lost", 2, ReceiverFault::kLost, kYmodemOk, {kSoh, kSoh, kEot, kEot, kSoh}},
      {"empty header lost", 3, ReceiverFault::kLost, kYmodemOk, {kSoh, kSoh, kEot, kSoh, kSoh}},
      {"no answer to the file header", 0, ReceiverFault::kSilence, kYmodemTimeout, tenHeaders},
      {"receiver gone after the file", 3, ReceiverFault::kSilence, kYmodemOk, {kSoh, kSoh, kEot, kSoh, kSoh, kSoh}},
  };
  for (const auto& c : cases) {
    ScriptedReceiver receiver(kCrcStart);
    // kLost swallows only this one packet and the repeat is answered, whereas kSilence also covers
    // the packets after it.
    receiver.FaultAt(c.packet, c.fault);  // packets: header, one block, EOT, end of batch
    EXPECT_EQ(SendPattern(receiver, 100), c.result) << c.label;
    EXPECT_EQ(Types(receiver), c.types) << c.label;
    for (const auto& p : receiver.packets()) EXPECT_TRUE(p.checkOk) << c.label;
    if (c.result == kYmodemOk) {
      EXPECT_EQ(receiver.FileData(), PatternBytes(100)) << c.label;
    }
  }
}

TEST(YmodemSenderTest, SilenceAfterEotIsATimeout) {
  ScriptedReceiver receiver(kCrcStart);
  receiver.FaultAt(2, ReceiverFault::kSilence);
  // Unlike silence after the closing empty header, this is a failure: without an answer to the EOT
  // nothing confirms that the receiver has the whole file.
  EXPECT_EQ(SendPattern(receiver, 100), kYmodemTimeout);
}

TEST(YmodemSenderTest, ReceiverThatNeverStartsIsATimeoutAfterTheMinimumWait) {
  // With false the receiver does not ask for the transfer by itself, so no start character arrives
  // here.
  ScriptedReceiver receiver(kCrcStart, false);
  MemorySource source(PatternBytes(10));
  YmodemTimeouts timeouts = FastTimeouts();
  YmodemSender sender(receiver, timeouts);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(sender.Send("a.bin", 10, source, 1), kYmodemTimeout);
  // The caller's 1 ms is raised to the minimum start wait.
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(timeouts.startMinimumMs));
  EXPECT_TRUE(receiver.packets().empty());
}

TEST(YmodemSenderTest, StaleInputBeforeTheStartIsDiscarded) {
  // A leftover NAK would put the sender in checksum mode against a CRC receiver.
  ScriptedReceiver receiver(kCrcStart);
  // The bytes wait on the line before Send runs. The last one is not a start character, so the NAK
  // in front must not count as a request, and the mode comes from the receiver's own later start
  // character.
  receiver.Say({kNak, 'x', kCan});
  ASSERT_EQ(SendPattern(receiver, 300), kYmodemOk);
  EXPECT_EQ(receiver.FileData(), PatternBytes(300));
}

TEST(YmodemSenderTest, ReceiverAlreadyWaitingIsAnsweredWithoutAskingAgain) {
  // The receiver asked before the sender listened and never asks again; only
  // its last byte tells that it still waits, a start character inside other
  // text does not.
  const struct {
    const char* label;
    std::vector<uint8_t> said;
    uint8_t mode;
    int result;
  } cases[] = {
      {"CRC after the loader's text", {'o', 'r', 't', '\r', '\n', kCrcStart}, kCrcStart, kYmodemOk},
      {"CRC asked for three times", {kCrcStart, kCrcStart, kCrcStart}, kCrcStart, kYmodemOk},
      {"checksum", {kNak}, kNak, kYmodemOk},
      {"streaming", {kStreamStart}, kStreamStart, kYmodemOk},
      {"C inside the loader's text", {'C', 'O', 'M', '\r', '\n'}, kCrcStart, kYmodemTimeout},
  };
  for (const auto& c : cases) {
    // The scripted text is the receiver's only request, so the sender has to find it in what
    // arrived before Send.
    ScriptedReceiver receiver(c.mode, false);
    receiver.Say(c.said);
    ASSERT_EQ(SendPattern(receiver, 1500), c.result) << c.label;
    // The sender saw no request here, so no packet may have gone out and there is no file to
    // compare.
    if (c.result != kYmodemOk) {
      EXPECT_TRUE(receiver.packets().empty()) << c.label;
      continue;
    }
    EXPECT_EQ(receiver.FileData(), PatternBytes(1500)) << c.label;
    for (const auto& p : receiver.packets()) EXPECT_TRUE(p.checkOk) << c.label;
  }
}

TEST(YmodemSenderTest, HeaderNotFollowedByTheStartCharacterFails) {
  ScriptedReceiver receiver(kCrcStart);
  // The header is acknowledged, but the start character that asks for the data does not follow, so
  // no data block may go out.
  receiver.FaultAt(0, ReceiverFault::kAckOnly);
  EXPECT_EQ(SendPattern(receiver, 300), kYmodemUnexpectedStart);
  EXPECT_EQ(receiver.packets().size(), 1u);
}

TEST(YmodemSenderTest, CrcRequestSwitchesAChecksumSender) {
  ScriptedReceiver receiver(kNak);
  receiver.FaultAt(1, ReceiverFault::kCrcRequest);
  ASSERT_EQ(SendPattern(receiver, 300), kYmodemOk);
  const auto& packets = receiver.packets();
  // Packet 1 was the checksum try of block 1 that met the request; packet 2 is the same block sent
  // again.
  EXPECT_EQ(packets[2].number, 1) << "the block goes out again";
  EXPECT_EQ(packets[2].data, packets[1].data);
  EXPECT_EQ(receiver.FileData(), PatternBytes(300));
}

TEST(YmodemSenderTest, PartialWritesStillDeliverWholeBlocks) {
  ScriptedReceiver receiver(kCrcStart);
  // A 1024-byte block with 3 bytes in front and 2 CRC bytes is 1029 bytes long, so at 100 bytes a
  // write it takes 11 writes. A sender that ignored the count written would lose the rest.
  receiver.LimitWrites(100);
  ASSERT_EQ(SendPattern(receiver, 5000), kYmodemOk);
  EXPECT_EQ(receiver.FileData(), PatternBytes(5000));
}

TEST(YmodemSenderTest, SourceFailureEndsTheTransfer) {
  ScriptedReceiver receiver(kCrcStart);
  // Reading fails after 2048 of the 5000 bytes announced, that is, after the header and some data
  // are already out.
  MemorySource source(PatternBytes(5000), 2048);
  YmodemSender sender(receiver, FastTimeouts());
  EXPECT_EQ(sender.Send("a.bin", 5000, source, 0), kYmodemSourceFailed);
  EXPECT_NE(Types(receiver).back(), kEot) << "a broken file is never announced as complete";
}

TEST(YmodemSenderTest, NameTooLongIsRefusedBeforeAnythingIsSent) {
  ScriptedReceiver receiver(kCrcStart);
  // 130 characters do not fit a 128-byte header block even before the NUL and the size are added.
  EXPECT_EQ(SendPattern(receiver, 10, std::string(130, 'n')), kYmodemHeaderTooLong);
  EXPECT_TRUE(receiver.packets().empty());
}

}  // namespace
}  // namespace norvane::transfer
