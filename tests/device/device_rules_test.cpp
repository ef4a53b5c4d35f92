// Replies of the GSM module, the time-zone field and the sheets' checks.
#include <gtest/gtest.h>

#include "device/at_replies.h"
#include "device/sheet_checks.h"
#include "device/time_zone_offset.h"

namespace norvane::device {
namespace {

// These tests feed fixed texts and values to plain functions and compare what comes back, with no
// module attached. A reply goes in whole, echo included, and an enum or an optional string comes
// out. The sheet tests start from a configuration that passes, let a table row change it through a
// lambda and expect that row's message; nullopt means the sheet is accepted. The local offset test
// sets the process-wide TZ variable, and tzset() must follow each change before the offset is
// read.
TEST(AtReplies, SimStateCountsOnlyAfterTheStart) {
  EXPECT_EQ(SimReplyOf("at+cpin?\r\r\n+CPIN: READY\r\n\r\nOK\r\n"), SimReply::kReady);
  EXPECT_EQ(SimReplyOf("at+cpin?\r\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"), SimReply::kPinRequired);
  // The state text sits at index 0 here, which counts the same as no match. In a full reply the
  // echo and "+CPIN:" come before it.
  EXPECT_EQ(SimReplyOf("READY\r\nOK"), SimReply::kNeither);
  EXPECT_EQ(SimReplyOf("\r\n  SIM PIN\r\nOK"), SimReply::kNeither);  // position 0 once trimmed
  EXPECT_EQ(SimReplyOf("at+cpin?\r\r\n+CME ERROR: 10\r\n"), SimReply::kNeither);
  EXPECT_EQ(SimReplyOf(""), SimReply::kNeither);
}

TEST(AtReplies, ImeiLinesFollowEachModelsLengthRule) {
  // The echo must not pass for the IMEI: "at+gsn" is too short for the KV-220 rule and has no
  // digit to end the KV-310 search.
  const std::string fifteen = "at+gsn\r\r\n353451040123456\r\n\r\nOK\r\n";
  const std::string fourteen = "at+gsn\r\r\n35345104012345\r\n\r\nOK\r\n";
  EXPECT_EQ(Kv220ImeiOf(fifteen), std::optional<std::string>("353451040123456"));
  EXPECT_EQ(Kv220ImeiOf(fourteen), std::nullopt);  // more than 14 needed
  EXPECT_EQ(Kv310ImeiOf(fifteen + "p!\r\n"), std::optional<std::string>("353451040123456"));
  EXPECT_EQ(Kv310ImeiOf(fourteen + "p!\r\n"), std::optional<std::string>("35345104012345"));  // at least 14
}

TEST(AtReplies, Kv220TakesTheLastLongLineKv310TheFirstWithADigit) {
  const std::string two = "\r\n111111111111111\r\n222222222222222\r\nOK\r\n";
  // Both lines have 15 characters, so length cannot choose between them and the position decides.
  // The "OK" that follows is too short to displace the last long line.
  EXPECT_EQ(Kv220ImeiOf(two), std::optional<std::string>("222222222222222"));
  EXPECT_EQ(Kv310ImeiOf(two), std::optional<std::string>("111111111111111"));
  // A line of zeros has no digit 1 to 9: the next line is the IMEI.
  EXPECT_EQ(Kv310ImeiOf("\r\n000000000000000\r\n353451040123456\r\np!"), std::optional<std::string>("353451040123456"));
  // The first line with a digit decides, even when it is short.
  EXPECT_EQ(Kv310ImeiOf("\r\nERROR 3\r\n353451040123456\r\n"), std::nullopt);
  // Where char is signed, 0xff is a negative value, which the <cctype> functions do not accept
  // uncast. The line holds no digit, so nothing is found.
  EXPECT_EQ(Kv310ImeiOf("garbage\xff\r\n"), std::nullopt);
}

TEST(AtReplies, FirmwareVersionRunsFromKvToTheEnd) {
  // The search is case-sensitive: the echo "kv+fwv" is passed over and the result starts at the
  // upper-case "KV". The closing line break is not part of it.
  EXPECT_EQ(FirmwareVersionOf("kv+fwv\r\r\nKV-310 V2.07 (2012/05/21)\r\n"),
            std::optional<std::string>("KV-310 V2.07 (2012/05/21)"));
  EXPECT_EQ(FirmwareVersionOf("kv+fwv\r\r\nERROR\r\n"), std::nullopt);
}

// Halves round away from zero: 15 gives 30 and -15 gives -30, while 14 and -14 give 0, written
// with a plus sign. The digits after the point are minutes, not a fraction: 340 rounds to 330,
// which is 5 h 30 min and reads "+5.30".
TEST(TimeZone, RoundsToHalfHoursAndFormats) {
  struct Case {
    int minutes;
    const char* text;
  } const cases[] = {
      {345, "+6.00"}, {340, "+5.30"}, {-210, "-3.30"}, {480, "+8.00"}, {0, "+0.00"},   {-345, "-6.00"},
      {-340, "-5.30"}, {15, "+0.30"}, {14, "+0.00"},   {-14, "+0.00"}, {-15, "-0.30"}, {585, "+10.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTimeZoneText(RoundTimeZoneOffset(c.minutes)), c.text) << c.minutes;
  // With the zone switched off the offset is 0, whatever the local one is. With it on, the result
  // is the rounded number of minutes, 345 to 360.
  EXPECT_EQ(TimeZoneOffsetToWrite(false, 480), 0);
  EXPECT_EQ(TimeZoneOffsetToWrite(true, 345), 360);
}

TEST(TimeZone, LocalOffsetFollowsTheZoneAcrossDates) {
  // 2026-01-01 23:30 UTC is already the next day in Taipei and still the same in New York.
  const std::time_t when = 1767310200;
  ::setenv("TZ", "Asia/Taipei", 1);
  ::tzset();
  // Local time is 07:30 on the next day. Clock times alone would give 450 - 1410 = -960 minutes;
  // the day's 1440 must be added to reach 480.
  EXPECT_EQ(LocalUtcOffsetMinutes(when), 480);
  ::setenv("TZ", "America/New_York", 1);
  ::tzset();
  EXPECT_EQ(LocalUtcOffsetMinutes(when), -300);
  ::setenv("TZ", "Asia/Kathmandu", 1);
  ::tzset();
  // Kathmandu is 5 h 45 min ahead, so 345 minutes pass through the rounding and come out as 360.
  EXPECT_EQ(FormatTimeZoneText(TimeZoneOffsetToWrite(true, LocalUtcOffsetMinutes(when))), "+6.00");
  ::unsetenv("TZ");
  ::tzset();
}

Kv220Configuration GoodKv220() {
  Kv220Configuration c;
  c.identity = {"353451040123456", "Truck", "0912345678", "+886", "", ""};
  // The values go in by position, port first and server last, so reordering the struct's members
  // would silently mix them up. Port 5000 is the upper limit: the table below has 5001 refused.
  c.gprs = {"5000", "internet", "", "", "", "", "10.0.0.1"};
  return c;
}

Kv310Configuration GoodKv310() {
  Kv310Configuration c;
  c.identity = {"353451040123456", "Dog", "0912345678", "+44", "", ""};
  // Mode 8 passes without a reportModeNumber, but its GPRS values are still checked, as the row
  // with port 80 shows. Port 1024 below is the lower limit, since 1023 is refused for the KV-220.
  c.reportMode = 8;
  c.sensitivity = "10";
  c.gprs = {"1024", "internet", "", "", "", "", "host"};
  return c;
}

TEST(SheetChecks, Kv220MessagesInTheirOrder) {
  EXPECT_EQ(CheckKv220Sheet(GoodKv220()), std::nullopt);
  struct Case {
    // A plain function pointer can hold these lambdas because they capture nothing.
    void (*change)(Kv220Configuration&);
    const char* message;
  } const cases[] = {
      {[](Kv220Configuration& c) { c.gprs.apn.clear(); }, kGprsBlankMessage},
      {[](Kv220Configuration& c) { c.gprs.port = "1023"; }, kGprsPortRangeMessage},
      {[](Kv220Configuration& c) { c.gprs.port = "5001"; }, kGprsPortRangeMessage},
      {[](Kv220Configuration& c) { c.identity.phoneNumber.clear(); }, kReturnPhoneMessage},
      {[](Kv220Configuration& c) { c.identity.prefix = "886"; }, kCountryCodeMessage},
      {[](Kv220Configuration& c) { c.identity.prefix.clear(); }, kCountryCodeMessage},
      {[](Kv220Configuration& c) { c.identity.trackerName.clear(); }, kTrackerNameBlankMessage},
      {[](Kv220Configuration& c) { c.identity.trackerName = "a,b"; }, "\"Tracker name :\" must not contain commas or line breaks."},
      {[](Kv220Configuration& c) { c.phoneNumbers[9] = "1\r\n"; }, "\"Phone Number10 :\" must not contain commas or line breaks."},
  };
  for (const Case& c : cases) {
    // A fresh copy for each row keeps one row's change out of the next, so a message has a single
    // cause.
    Kv220Configuration config = GoodKv220();
    c.change(config);
    EXPECT_EQ(CheckKv220Sheet(config), std::optional<std::string>(c.message)) << c.message;
  }
  Kv220Configuration sms = GoodKv220();
  sms.returnType = 1;
  sms.gprs = {};
  EXPECT_EQ(CheckKv220Sheet(sms), std::nullopt);  // SMS needs no GPRS values
}

TEST(SheetChecks, Kv310MessagesInTheirOrder) {
  EXPECT_EQ(CheckKv310Sheet(GoodKv310()), std::nullopt);
  struct Case {
    void (*change)(Kv310Configuration&);
    const char* message;
  } const cases[] = {
      {[](Kv310Configuration& c) { c.reportMode = 1; }, kReturnPhoneMessage},
      {[](Kv310Configuration& c) { c.reportMode = 2; c.gprs.server.clear(); }, kGprsBlankMessage},
      {[](Kv310Configuration& c) { c.gprs.port = "80"; }, kGprsPortRangeMessage},
      {[](Kv310Configuration& c) { c.identity.prefix = "0044"; }, kCountryCodeMessage},
      {[](Kv310Configuration& c) { c.identity.trackerName.clear(); }, kTrackerNameBlankMessage},
      {[](Kv310Configuration& c) { c.identity.phoneNumber.clear(); }, kPhoneBlankMessage},
      {[](Kv310Configuration& c) { c.sensitivity = "0"; }, kSensitivityMessage},
      {[](Kv310Configuration& c) { c.sensitivity = "256"; }, kSensitivityMessage},
      {[](Kv310Configuration& c) { c.parkingNumber = "09,1"; }, "\"Parking mode return phone number :\" must not contain commas or line breaks."},
  };
  for (const Case& c : cases) {
    Kv310Configuration config = GoodKv310();
    c.change(config);
    EXPECT_EQ(CheckKv310Sheet(config), std::optional<std::string>(c.message)) << c.message;
  }
  Kv310Configuration sms = GoodKv310();
  sms.reportMode = 0;
  sms.reportModeNumber = "0911";
  sms.gprs = {};
  EXPECT_EQ(CheckKv310Sheet(sms), std::nullopt);
  // List items and mode values part after 2: item 3 stands for mode 8 and item 4 for mode 9, so an
  // index must not be stored as a mode. A mode without an item, such as 5, gives -1.
  EXPECT_EQ(Kv310ReportModeOfItem(3), 8);
  EXPECT_EQ(Kv310ReportModeOfItem(4), 9);
  EXPECT_EQ(Kv310ItemOfReportMode(2), 2);
  EXPECT_EQ(Kv310ItemOfReportMode(5), -1);
}

}  // namespace
}  // namespace norvane::device
