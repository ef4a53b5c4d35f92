// The four stored configuration messages: finding them in a listing, taking
// fields by position, and formatting them back.
#include "device/stored_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace norvane::device {
namespace {

// A listing as the module sends it: echo, then per message a header line and its text.
std::string Listing(const std::array<std::string, 4>& texts, const std::string& tail = "\r\nOK\r\n") {
  std::string reply = "at^smgl=\"STO UNSENT\"\r";
  // Message numbers run from 1 and the array from 0. The line break put before a header also
  // closes the text above it, which is why the texts found later end in "\r\n".
  for (int n = 1; n <= 4; ++n) reply += "\r\n" + StoredMessageHeader(n) + "\r\n" + texts[static_cast<size_t>(n - 1)];
  return reply + "\r\n" + tail;
}

std::string Fields(int count, const std::string& prefix = "f") {
  std::string text;
  // The last field gets its comma too, since a field counts only when a comma ends it: Fields(2)
  // is "f0,f1,".
  for (int i = 0; i < count; ++i) text += prefix + std::to_string(i) + ",";
  return text;
}

// Fifteen fields, counted from 0: the SOS numbers at 6 to 8, the name at 9, the zone at 10, the
// PIN at 13 and the firmware version at 14. The empty one at 12 must stay, or the PIN would be
// read from the wrong place.
const std::string kKv220First = "1,1,0,4,1,1,0911111111,0922222222,0933333333,Truck 7,+8.00,30,,4321,0105,";

TEST(StoredMessages, HeaderTextIsExact) {
  EXPECT_EQ(StoredMessageHeader(3), "^SMGL: 3,\"STO UNSENT\",\"+3\",,");
}

TEST(StoredMessages, FindsEachTextBetweenItsHeaderAndTheNext) {
  const auto messages = FindStoredMessages(Listing({"a,b,", "c,", "d,e,", "srv.example.com,"}));
  ASSERT_TRUE(messages);
  EXPECT_EQ((*messages)[0], "a,b,\r\n");
  EXPECT_EQ((*messages)[1], "c,\r\n");
  EXPECT_EQ((*messages)[3], "srv.example.com,\r\n\r\nOK\r\n");  // the last one runs to the end
}

TEST(StoredMessages, MissingHeaderOrGarbageGivesNothing) {
  const std::string full = Listing({"a,", "b,", "c,", "d,"});
  for (int n = 1; n <= 4; ++n) {
    std::string damaged = full;
    const std::string header = StoredMessageHeader(n);
    // The number and the status survive the cut, so a looser search for "^SMGL: 1" would still
    // succeed. One damaged header out of four is enough to give no result at all.
    damaged.replace(damaged.find(header), header.size(), header.substr(0, header.size() - 3));  // truncated
    EXPECT_FALSE(FindStoredMessages(damaged)) << n;
  }
  EXPECT_FALSE(FindStoredMessages(""));
  // The explicit length of 24 keeps the leading NUL from ending the string, so the search sees all
  // the bytes.
  EXPECT_FALSE(FindStoredMessages(std::string("\0\xff^SMGL: 1,garbage,,,,\r\n", 24)));
}

TEST(StoredMessages, HeadersOutOfOrderAndAReplyEndingAtAHeaderDoNotReadAcross) {
  // A text ends at the nearest header after it, whatever its number. Going by number, message 1
  // would end at header 2, which lies before it, and message 2 would swallow header 1 and its
  // text.
  std::string reply = StoredMessageHeader(2) + "\r\nx,\r\n" + StoredMessageHeader(1) + "\r\ny,\r\n" +
                      StoredMessageHeader(3) + "\r\nz,\r\n" + StoredMessageHeader(4);
  const auto messages = FindStoredMessages(reply);
  ASSERT_TRUE(messages);
  EXPECT_EQ((*messages)[0], "y,\r\n");
  EXPECT_EQ((*messages)[1], "x,\r\n");  // ends at header 1, not at header 3
  EXPECT_EQ((*messages)[3], "");  // nothing after the last header
}

// What follows the last comma is dropped, be it a line break or the closing OK. An empty field
// between two commas still counts, so the positions after it hold.
TEST(StoredMessages, CountsOnlyCommaEndedFields) {
  EXPECT_EQ(MessageFields("a,b,c,\r\n").size(), 3u);
  EXPECT_EQ(MessageFields("a,,c,").size(), 3u);
  EXPECT_EQ(MessageFields("no comma\r\n").size(), 0u);
  EXPECT_EQ(MessageFields("").size(), 0u);
  EXPECT_EQ(MessageFields(Fields(13) + "\r\n").size(), 13u);
}

TEST(StoredMessages, Kv220FieldsComeFromTheirPositions) {
  Kv220Configuration config;
  const auto messages = FindStoredMessages(
      Listing({kKv220First, Fields(10, "09"), "3000,internet,web,secret,8.8.8.8,8.8.4.4,", "10.0.0.1,"}));
  ASSERT_TRUE(messages);
  EXPECT_EQ(ParseKv220Messages(*messages, false, config), ParseResult::kComplete);
  EXPECT_EQ(config.returnType, 1);
  EXPECT_EQ(config.answerMode, 1);
  EXPECT_EQ(config.maxFixTime, 4);
  EXPECT_EQ(config.checkPhoneList, 1);
  EXPECT_EQ(config.smsProtocol, 1);
  EXPECT_EQ(config.sosNumbers[2], "0933333333");
  EXPECT_EQ(config.identity.trackerName, "Truck 7");
  EXPECT_EQ(config.timeZoneOn, 1);
  EXPECT_EQ(config.identity.simPin, "4321");
  EXPECT_EQ(config.identity.firmwareVersion, "0105");
  // The prefix "09" plus the index makes each number show its position: "090" is the first and
  // "099" the tenth.
  EXPECT_EQ(config.phoneNumbers[0], "090");
  EXPECT_EQ(config.phoneNumbers[9], "099");
  EXPECT_EQ(config.gprs.port, "3000");
  EXPECT_EQ(config.gprs.dns2, "8.8.4.4");
  // The GPRS values come from two messages: port to dns2 from the third, the server from the
  // fourth.
  EXPECT_EQ(config.gprs.server, "10.0.0.1");
}

TEST(StoredMessages, Kv220PinFromTheTrackerDoesNotReplaceAnEnteredPin) {
  Kv220Configuration config;
  config.identity.simPin = "1111";
  const auto messages = FindStoredMessages(Listing({kKv220First, "", "", ""}));
  ASSERT_TRUE(messages);
  // The flag decides who wins: with true the entered PIN stays, with false the tracker's PIN
  // overwrites it.
  ParseKv220Messages(*messages, true, config);
  EXPECT_EQ(config.identity.simPin, "1111");
  ParseKv220Messages(*messages, false, config);
  EXPECT_EQ(config.identity.simPin, "4321");
}

TEST(StoredMessages, ShortMessageStopsKv220ButOnlySkipsOnKv310) {
  // Thirteen fields make the first message short, as the formatted one has fifteen for either
  // model. The other three are long enough, so they show whether parsing went on.
  const std::array<std::string, 4> texts = {Fields(13), Fields(10, "2-"), Fields(6, "3-"), "server,"};
  const auto messages = FindStoredMessages(Listing(texts));
  ASSERT_TRUE(messages);

  Kv220Configuration kv220;
  // The KV-220 parser stops at the short message, so even the complete ones after it leave the
  // configuration untouched.
  EXPECT_EQ(ParseKv220Messages(*messages, false, kv220), ParseResult::kShort);
  EXPECT_EQ(kv220.identity.trackerName, "");
  EXPECT_EQ(kv220.phoneNumbers[0], "");
  EXPECT_EQ(kv220.gprs.server, "");

  Kv310Configuration kv310;
  int steps = 0;
  // The KV-310 parser still reports kShort but reads the other three. The callback runs once per
  // message, the skipped one included, so it counts to 4.
  EXPECT_EQ(ParseKv310Messages(*messages, kv310, [&] { ++steps; }), ParseResult::kShort);
  EXPECT_FALSE(kv310.firstMessageRead);
  EXPECT_EQ(kv310.sosNumbers[0], "2-0");
  EXPECT_EQ(kv310.gprs.apn, "3-1");
  EXPECT_EQ(kv310.gprs.server, "server");
  EXPECT_EQ(steps, 4);
}

TEST(StoredMessages, EmptyMessagesArePassedOver) {
  const auto messages = FindStoredMessages(Listing({"", "", "", "host,"}));
  ASSERT_TRUE(messages);
  Kv220Configuration kv220;
  // A message without a single field is not a short one: it is skipped, parsing goes on and the
  // result stays kComplete.
  EXPECT_EQ(ParseKv220Messages(*messages, false, kv220), ParseResult::kComplete);
  EXPECT_EQ(kv220.gprs.server, "host");
}

TEST(StoredMessages, EmbeddedCommaNeverFillsAFieldFromTheWrongPosition) {
  // A name with a comma adds a field: everything after it shifts, but each
  // field is still the one at its position, and nothing crashes.
  Kv310Configuration kv310;
  // The comma in the name makes sixteen fields: " blue" lands at position 9, and the 20 meant as
  // sensitivity moves from 14 to 15, leaving a 0 at 14.
  std::string first = "1,5,30,60,3,12,300,2,Van, blue,+8.00,9,60,0,0,20,";
  const auto messages = FindStoredMessages(Listing({first, "", "", ""}));
  ASSERT_TRUE(messages);
  ParseKv310Messages(*messages, kv310);
  EXPECT_TRUE(kv310.firstMessageRead);
  EXPECT_EQ(kv310.identity.trackerName, "Van");
  EXPECT_EQ(kv310.sensitivity, "0");  // position 14
}

TEST(StoredMessages, FormatsTheExactTextsAndRoundTrips) {
  Kv220Configuration kv220;
  kv220.returnType = 0;
  kv220.answerMode = 1;
  kv220.maxFixTime = 3;
  kv220.sosNumbers = {"1", "2", "3"};
  kv220.identity.trackerName = "Bike";
  kv220.gprs = {"4000", "apn", "u", "p", "d1", "d2", "host"};
  // The zone text is passed in ready made, and it is what ends up in the message, whatever
  // timeZoneOn holds.
  const auto texts = FormatKv220Messages(kv220, "-3.30");
  EXPECT_EQ(texts[0], "0,1,0,3,0,0,1,2,3,Bike,-3.30,30,,8264,0001,");  // placeholders for PIN and firmware
  EXPECT_EQ(texts[1], ",,,,,,,,,,");
  EXPECT_EQ(texts[2], "4000,apn,u,p,d1,d2,");
  EXPECT_EQ(texts[3], "host,");
  Kv220Configuration back;
  ParseKv220Messages(*FindStoredMessages(Listing(texts)), false, back);
  EXPECT_EQ(back.identity.trackerName, "Bike");
  EXPECT_EQ(back.identity.simPin, "8264");
  EXPECT_EQ(back.gprs.server, "host");
  EXPECT_EQ(back.timeZoneOn, 1);  // "-3.30" reads as -3

  Kv310Configuration kv310;
  // The defaults come first so that they cannot overwrite the values set below.
  ApplyKv310Defaults(kv310);
  kv310.maxFixTime = 5;
  kv310.identity.trackerName = "Dog";
  kv310.reportMode = 9;
  kv310.reportInterval = 60;
  kv310.sosNumbers = {"a", "b", "c"};
  kv310.gprs.server = "srv";
  const auto kv310Texts = FormatKv310Messages(kv310, "+0.00");
  EXPECT_EQ(kv310Texts[0], "0,5,30,30,0,12,30,0,Dog,+0.00,9,60,0,0,10,");
  EXPECT_EQ(kv310Texts[1], "a,b,c,,,,,");
  Kv310Configuration back310;
  // The fourth text runs to the end of the reply, so it takes in "OK" and "p!". Neither has a
  // comma, and the server is still just "srv".
  ParseKv310Messages(*FindStoredMessages(Listing(kv310Texts, "\r\nOK\r\np!\r\n")), back310);
  EXPECT_EQ(back310.reportMode, 9);
  EXPECT_EQ(back310.sensitivity, "10");
  // The switch is derived from the zone text: "+0.00" reads as 0, which means off.
  EXPECT_EQ(back310.timeZoneOn, 0);
  EXPECT_EQ(back310.gprs.server, "srv");
}

TEST(StoredMessages, Kv310SheetShowsFixTimeThreeForNothingReadAndAnIntervalOfAtLeastFive) {
  Kv310Configuration unread;
  PrepareKv310Sheet(unread);
  EXPECT_EQ(unread.maxFixTime, 3);
  EXPECT_EQ(unread.timeZoneOn, 1);
  EXPECT_EQ(unread.reportInterval, 5);

  Kv310Configuration read;
  read.maxFixTime = 7;
  read.reportInterval = 60;
  PrepareKv310Sheet(read);
  EXPECT_EQ(read.maxFixTime, 7);
  // For a tracker with a fix time the zone switch keeps its 0, so the sheet does not turn on a
  // zone that was off. The interval of 60 is above the minimum of 5 and stays.
  EXPECT_EQ(read.timeZoneOn, 0);
  EXPECT_EQ(read.reportInterval, 60);
}

}  // namespace
}  // namespace norvane::device
