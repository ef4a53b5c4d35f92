/*
 * Checks how a byte stream is cut into messages, which end at '!' or at CR LF, and how many bytes
 * are left to wait for more. One helper imitates a receive loop: it appends a piece, cuts what it
 * can, keeps the messages and drops the consumed front. Tests compare its result for many ways of
 * splitting one stream, while others call the cutter directly for its limits and odd input.
 */
#include "gprs/message_framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvane::gprs {
namespace {

constexpr size_t kCapacity = 1024;

// Feeds `stream` in pieces cut at `cuts`, keeping the unconsumed rest between
// pieces as the server's buffer does; returns the messages in order.
std::vector<std::string> FeedInPieces(const std::string& stream, const std::vector<size_t>& cuts, bool* overflow = nullptr) {
  // The cuts must ascend and lie within the stream. A cut at 0 or at the end only adds an empty
  // piece.
  std::vector<std::string> messages;
  std::string buffered;
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  // The end of the stream is the last cut, so an empty list feeds everything at once.
  ends.push_back(stream.size());
  for (size_t end : ends) {
    buffered += stream.substr(from, end - from);
    from = end;
    const FramingResult result = CutMessages(buffered, kCapacity);
    // Copied into strings of their own before the erase below moves the buffered bytes.
    for (auto message : result.messages) messages.emplace_back(message);
    buffered.erase(0, result.consumed);
    // Set but not cleared again, so an overflow at an early piece is still seen at the end.
    if (result.tooMuchData && overflow) *overflow = true;
  }
  return messages;
}

struct FramingCase {
  const char* name;
  std::string input;
  std::vector<std::string> messages;
  size_t left;
};

TEST(MessageFraming, CutsMessagesAsSpecified) {
  // Fewer than three bytes are never cut, even with a terminator: after "$A!" the rest "x!" is two
  // bytes and waits, while "!xy" has three and gives "!".
  const FramingCase cases[] = {
      {"two in one receive", "$A!$B!", {"$A!", "$B!"}, 0},
      {"two bytes never dispatched", "A!", {}, 2},
      {"cr lf ends a message", "ABC\r\n", {"ABC\r\n"}, 0},
      {"cr without lf waits", "AB\rC", {}, 4},
      {"first terminator wins", "AB!C\r\n", {"AB!", "C\r\n"}, 0},
      {"cr lf before bang", "A\r\nB!", {"A\r\n"}, 2},
      {"lone bang at start with enough bytes", "!xy", {"!"}, 2},
      {"rest shorter than three waits", "$A!x!", {"$A!"}, 2},
      {"no terminator", "$123456789,0,A", {}, 14},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FramingResult result = CutMessages(c.input, kCapacity);
    std::vector<std::string> got(result.messages.begin(), result.messages.end());
    EXPECT_EQ(got, c.messages);
    EXPECT_EQ(c.input.size() - result.consumed, c.left);
    EXPECT_FALSE(result.tooMuchData);
  }
}

TEST(MessageFraming, SplittingAtEveryOffsetGivesTheSameMessages) {
  const std::string stream =
      "$356895035359317,1,A,080112,073000,E12130.1234,N2502.5000,10.5,3.0,100,7,0!"
      "hello\r\n$1,2,3!garbage\r\n$x,y,z!";
  const std::vector<std::string> whole = FeedInPieces(stream, {});
  // Two of the five end in CR LF and three in '!', so the cuts below fall inside both kinds of
  // terminator.
  ASSERT_EQ(whole.size(), 5u);
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(FeedInPieces(stream, {cut}), whole);
  }
  for (size_t a = 1; a < stream.size(); a += 7) {
    // b starts at a, which also tries an empty middle piece.
    for (size_t b = a; b < stream.size(); b += 5) EXPECT_EQ(FeedInPieces(stream, {a, b}), whole);
  }
  // One byte at a time.
  std::vector<size_t> everyByte;
  for (size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);
  EXPECT_EQ(FeedInPieces(stream, everyByte), whole);
}

TEST(MessageFraming, OverLongLineIsReportedAtCapacityLessOneOrMore) {
  // 1022 bytes without a terminator still wait; 1023 and 1024 are reported as too much.
  for (size_t length : {kCapacity - 2, kCapacity - 1, kCapacity}) {
    SCOPED_TRACE(length);
    const std::string line(length, 'x');
    EXPECT_EQ(CutMessages(line, kCapacity).tooMuchData, length >= kCapacity - 1);
  }
  // A message followed by an over-long rest: the message is still cut, then the rest is refused.
  const std::string mixed = "$A!" + std::string(kCapacity - 3, 'y');
  // 3 + 1021 bytes fill the buffer exactly. Cutting "$A!" leaves 1021, and the "zz" fed below
  // brings that to 1023, where it is refused.
  const FramingResult result = CutMessages(mixed, kCapacity);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0], "$A!");
  EXPECT_FALSE(result.tooMuchData);  // 1021 bytes left: room for more
  bool overflow = false;
  FeedInPieces(mixed + "zz", {mixed.size()}, &overflow);
  EXPECT_TRUE(overflow);
}

TEST(MessageFraming, TerminatorAtTheLastByteOfAFullBufferIsAMessage) {
  // 1023 bytes and the '!' make 1024: a terminator found in a full buffer wins over the length
  // limit.
  const std::string full = std::string(kCapacity - 1, 'x') + "!";
  const FramingResult result = CutMessages(full, kCapacity);
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].size(), kCapacity);
  EXPECT_FALSE(result.tooMuchData);
}

TEST(MessageFraming, GarbageNeverLosesBytes) {
  // Every byte value; whatever is cut plus whatever is left is the input.
  std::string garbage;
  // LF (10) comes before CR (13) here, so no CR LF pair arises and only '!' (33) ends a message:
  // the first has 34 bytes, the second 256, and 222 of the 512 are left.
  for (int i = 0; i < 256; ++i) garbage.push_back(static_cast<char>(i));
  garbage += garbage;
  const FramingResult result = CutMessages(garbage, kCapacity);
  std::string joined;
  for (auto message : result.messages) joined += message;
  EXPECT_EQ(joined + garbage.substr(result.consumed), garbage);
  for (auto message : result.messages) {
    const char last = message.back();
    EXPECT_TRUE(last == '!' || (last == '\n' && message.size() >= 2 && message[message.size() - 2] == '\r'));
  }
}

}  // namespace
}  // namespace norvane::gprs
