/*
 * Passes hand-built tracker reports to DecodeTrackerMessage and checks the decoded fields, the
 * framing rules and the handling of broken input. Report builds a valid text, so a test changes
 * only the fields it is about. GPS times must not depend on the host's time zone, while receive
 * times follow it. The tests on time therefore run under several TZ values, and tzset must follow
 * each change of TZ before anything is decoded. Coordinates have a table of their own, and the
 * last tests write out whole messages to control every separator.
 */
#include "protocol/decode_tracker_message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/support/temp_dir.h"

namespace norvane {
namespace {

// Any fixed receive time: 2008-05-12 04:05:09 UTC.
constexpr std::time_t kNow = 1210565109;

// Splitting at "$", "," and "*" leaves an empty field 0, so the number is field 1, the date
// (ddmmyy) field 4, the time (hhmmss) field 5, longitude 6, latitude 7, altitude 8, knots 9,
// direction 10, satellites 11 and the status 12.
std::string Report(const std::string& date, const std::string& time, const std::string& lon = "E12130.1234",
                   const std::string& lat = "N2502.5000", const std::string& knots = "10") {
  return "$358899001234567,2,3," + date + "," + time + "," + lon + "," + lat + ",45.0," + knots + ",180,7,A!";
}

// Runs each decoding test under a host zone other than the tracker's, since the
// displayed GPS time must not depend on it.
class DecodeTrackerMessageTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { tzset(); }
  void TearDown() override { tzset(); }
  // Set while the fixture is constructed, so TZ already holds the parameter when SetUp calls
  // tzset.
  test::ScopedEnv zone_{"TZ", GetParam()};
};

// 31 December 2007, 23:30 plus 8 hours crosses both midnight and the year, giving 2008/01/01
// 07:30:00.
TEST_P(DecodeTrackerMessageTest, DecodesEveryField) {
  const auto report = DecodeTrackerMessage(Report("311207", "233000"), 8, kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->imei, "358899001234567");
  EXPECT_EQ(report->reportKind, 2);
  EXPECT_EQ(report->gpsStatus, "GPS 3D Fix");
  EXPECT_EQ(report->gpsDate, "2008/01/01");
  EXPECT_EQ(report->gpsTime, "07:30:00");
  // Degrees and minutes become decimal degrees: 121 + 30.1234 / 60 = 121.50206, and 25 + 2.5 / 60
  // = 25.04167.
  EXPECT_EQ(report->longitude, "121.50206");
  EXPECT_EQ(report->latitude, "25.04167");
  EXPECT_EQ(report->altitude, "45.0");
  // 10 knots times 1.85, with two decimals.
  EXPECT_EQ(report->speed, "18.50");
  EXPECT_EQ(report->direction, "180");
  EXPECT_EQ(report->satellites, "7");
  EXPECT_EQ(report->messageStatus, "A");
  EXPECT_EQ(report->receiveTimeLong, kNow);
  EXPECT_TRUE(report->trackerName.empty());
  EXPECT_TRUE(report->trackerPhone.empty());

  // The receive time is shown in the host's zone, unlike the GPS time, so the expected text is
  // worked out with localtime_r. That function need not read TZ itself and relies on the tzset in
  // SetUp.
  std::tm local{};
  const std::time_t now = kNow;
  localtime_r(&now, &local);
  char date[16], time[16];
  std::strftime(date, sizeof date, "%Y/%m/%d", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  EXPECT_EQ(report->receiveDate, date);
  EXPECT_EQ(report->receiveTime, time);
}

TEST_P(DecodeTrackerMessageTest, GpsTimeValueIsTrackerUtcPlusTheTimeZone) {
  // 2007-12-31 23:30 UTC plus 8 hours: 2008-01-01 07:30 counted as UTC, on every host zone.
  const auto report = DecodeTrackerMessage(Report("311207", "233000"), 8, kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->gpsTimeLong, 1199172600);
}

// An all-zero date is passed through as it is, and the time with it: adding the 8 hours would have
// shown 20:34:56.
TEST_P(DecodeTrackerMessageTest, ZeroDateIsNotShifted) {
  const auto report = DecodeTrackerMessage(Report("000000", "123456"), 8, kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->gpsDate, "0000/00/00");
  EXPECT_EQ(report->gpsTime, "12:34:56");
}

// Day and month are corrected separately: in 311308 month 13 becomes 1 and day 31 stays, in 000508
// day 0 becomes 1. Zone 0 keeps a shift out of the result.
TEST_P(DecodeTrackerMessageTest, OutOfRangeDayAndMonthBecomeOne) {
  const auto badMonth = DecodeTrackerMessage(Report("311308", "000000"), 0, kNow);
  ASSERT_TRUE(badMonth);
  EXPECT_EQ(badMonth->gpsDate, "2008/01/31");
  const auto zeroDay = DecodeTrackerMessage(Report("000508", "000000"), 0, kNow);
  ASSERT_TRUE(zeroDay);
  EXPECT_EQ(zeroDay->gpsDate, "2008/05/01");
}

// 02:00 on 1 January minus 5 hours falls on the last evening of the year before.
TEST_P(DecodeTrackerMessageTest, NegativeTimeZoneShiftsBack) {
  const auto report = DecodeTrackerMessage(Report("010108", "020000"), -5, kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->gpsDate, "2007/12/31");
  EXPECT_EQ(report->gpsTime, "21:00:00");
}

// POSIX zone strings count west of UTC as positive, so JST-9 is nine hours ahead and NPT-5:45 is
// ahead by a part of an hour. The names use the index because test names may not contain the
// commas and colons of these strings.
INSTANTIATE_TEST_SUITE_P(HostZones, DecodeTrackerMessageTest,
                         ::testing::Values("UTC0", "EST5EDT,M3.2.0,M11.1.0", "JST-9", "NPT-5:45"),
                         [](const auto& testInfo) { return "Zone" + std::to_string(testInfo.index); });

// Reports around the daylight saving changes of 2008 in Berlin (03-30 01:00
// and 10-26 01:00 UTC) and New York (03-09 07:00 and 11-02 06:00 UTC), some
// landing on wall times those zones skip or repeat: every host zone shows the
// same GPS date and time and gives the same value.
struct ShiftCase {
  const char* date;
  const char* time;
  int timeZoneHours;
  const char* gpsDate;
  const char* gpsTime;
  int64_t gpsTimeLong;
};

// gpsTimeLong counts the shifted wall time as if it were UTC. In the first row 00:30 plus 8 hours
// is 08:30, and 1206865800 is 08:30 UTC that day; taking off 8 * 3600 gives the true instant. The
// last row lands on 29 February, so the leap day is covered too.
const ShiftCase kShiftCases[] = {
    {"300308", "003000", 8, "2008/03/30", "08:30:00", 1206865800},
    {"300308", "013000", 1, "2008/03/30", "02:30:00", 1206844200},   // skipped in Berlin
    {"261008", "003000", 2, "2008/10/26", "02:30:00", 1224988200},   // twice in Berlin
    {"090308", "070000", -5, "2008/03/09", "02:00:00", 1205028000},  // skipped in New York
    {"021108", "053000", -4, "2008/11/02", "01:30:00", 1225589400},  // twice in New York
    {"291008", "000005", 0, "2008/10/29", "00:00:05", 1225238405},
    {"311208", "200000", 5, "2009/01/01", "01:00:00", 1230771600},
    {"280208", "230000", 2, "2008/02/29", "01:00:00", 1204246800},
};

// These zone names come from the system's time zone database and bring real daylight saving rules,
// so the same cases run under each of them.
TEST(DecodeTrackerMessage, GpsTimeIsTheSameUnderEveryHostZone) {
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kathmandu"}) {
    test::ScopedEnv hostZone("TZ", zone);
    // Makes the C library take up the new TZ; without it the cases could run under the zone of the
    // round before.
    tzset();
    for (const ShiftCase& c : kShiftCases) {
      const auto report = DecodeTrackerMessage(Report(c.date, c.time), c.timeZoneHours, kNow);
      ASSERT_TRUE(report);
      EXPECT_EQ(report->gpsDate, c.gpsDate) << zone << " " << c.date << " " << c.time;
      EXPECT_EQ(report->gpsTime, c.gpsTime) << zone << " " << c.date << " " << c.time;
      EXPECT_EQ(report->gpsTimeLong, c.gpsTimeLong) << zone << " " << c.date << " " << c.time;
    }
  }
  tzset();  // the zone of the process again, now that TZ is back
}

// Expected values are text, because the number of decimals is part of the result.
struct CoordinateCase {
  const char* name;
  std::string longitude;
  std::string latitude;
  std::string expectedLongitude;
  std::string expectedLatitude;
};

class Coordinates : public ::testing::TestWithParam<CoordinateCase> {};

TEST_P(Coordinates, Convert) {
  const auto& c = GetParam();
  const auto report = DecodeTrackerMessage(Report("010108", "000000", c.longitude, c.latitude), 8, kNow);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->longitude, c.expectedLongitude);
  EXPECT_EQ(report->latitude, c.expectedLatitude);
}

// The two digits before the point are minutes and those in front of them degrees, so E1.5 is 1.5 /
// 60 = 0.02500 and N30.0 is half a degree. West and south give a minus sign. A missing or wrong
// letter, no point, or no digit before the point gives the fallback, whose four decimals set it
// apart from a converted zero with five.
const CoordinateCase kCoordinateCases[] = {
    {"EastNorth", "E12130.1234", "N2502.5000", "121.50206", "25.04167"},
    {"WestSouth", "W00030.0000", "S2502.5000", "-0.50000", "-25.04167"},
    {"NoHemisphereLetter", "12130.1234", "2502.5000", "000.0000", "00.0000"},
    {"WrongLetterForAxis", "N12130.1234", "E2502.5000", "000.0000", "00.0000"},
    {"NoDecimalPoint", "E12130", "N2502", "000.0000", "00.0000"},
    {"PointFirst", "E.5", "N.5", "000.0000", "00.0000"},
    {"OnlyMinutes", "E1.5", "N30.0", "0.02500", "0.50000"},
    {"Empty", "", "", "000.0000", "00.0000"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Coordinates, ::testing::ValuesIn(kCoordinateCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// An empty speed counts as 0, and 2.5 knots times 1.85 is 4.625, shown as 4.62. An unknown or
// empty fix code leaves the status text empty but does not reject the report; an empty report kind
// becomes 0.
TEST(DecodeTrackerMessage, SpeedFixStatusAndKind) {
  EXPECT_EQ(DecodeTrackerMessage(Report("010108", "000000", "E1.0", "N1.0", ""), 8, kNow)->speed, "0.00");
  EXPECT_EQ(DecodeTrackerMessage(Report("010108", "000000", "E1.0", "N1.0", "2.5"), 8, kNow)->speed, "4.62");
  for (const char* fix : {"0", "4", "x", ""}) {
    const std::string text = "$1,5," + std::string(fix) + ",010108,000000,E1.0,N1.0,0,0,0,0,A!";
    const auto report = DecodeTrackerMessage(text, 8, kNow);
    ASSERT_TRUE(report) << fix;
    EXPECT_EQ(report->gpsStatus, "") << fix;
    EXPECT_EQ(report->reportKind, 5);
  }
  EXPECT_EQ(DecodeTrackerMessage("$1,,1,010108,000000,E1.0,N1.0,0,0,0,0,A!", 8, kNow)->gpsStatus, "GPS Not Fix");
  EXPECT_EQ(DecodeTrackerMessage("$1,,2,010108,000000,E1.0,N1.0,0,0,0,0,A!", 8, kNow)->reportKind, 0);
}

// Thirteen fields are the minimum, counting the empty one before "$". `twelve` lacks the status
// and is refused. Blanks and line ends around the message are tolerated, but both "$" and "!" must
// be there.
TEST(DecodeTrackerMessage, FramingAndFieldCount) {
  const std::string twelve = "$1,2,3,010108,000000,E1.0,N1.0,0,0,0,0!";
  const std::string thirteen = "$1,2,3,010108,000000,E1.0,N1.0,0,0,0,0,AB!";
  EXPECT_FALSE(DecodeTrackerMessage(twelve, 8, kNow));
  ASSERT_TRUE(DecodeTrackerMessage(thirteen, 8, kNow));
  EXPECT_EQ(DecodeTrackerMessage(thirteen, 8, kNow)->messageStatus, "AB");
  EXPECT_TRUE(DecodeTrackerMessage(" \t" + thirteen + " \r\n", 8, kNow));
  EXPECT_FALSE(DecodeTrackerMessage(thirteen.substr(1), 8, kNow));
  EXPECT_FALSE(DecodeTrackerMessage(thirteen.substr(0, thirteen.size() - 1), 8, kNow));

  // Extra fields: status is field 12 minus its last character, which is not the "!".
  const auto longer = DecodeTrackerMessage("$1,2,3,010108,000000,E1.0,N1.0,0,0,0,0,AB*CD,EF!", 8, kNow);
  ASSERT_TRUE(longer);
  EXPECT_EQ(longer->messageStatus, "A");

  // Empty fields keep the later ones in place; "*" separates like ",".
  const auto sparse = DecodeTrackerMessage("$1,,,,,,,,,,7*12,X!", 8, kNow);
  ASSERT_TRUE(sparse);
  EXPECT_EQ(sparse->satellites, "7");
  EXPECT_EQ(sparse->direction, "");
  // Field 12 is "12" here and loses its last character, since the "!" sits in the field after it.
  EXPECT_EQ(sparse->messageStatus, "1");
  EXPECT_EQ(sparse->longitude, "000.0000");
}

// Each broken byte stands alone before a separator or the closing "!", so each becomes one U+FFFD.
// The separators still split the fields around it.
TEST(DecodeTrackerMessage, TextFieldsComeOutAsUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  const auto latin1 = DecodeTrackerMessage("$35\xE9,2,3,010108,000000,E1.0,N1.0,4\xB0,0,N\xE9,\xFF,caf\xE9!", 8, kNow);
  ASSERT_TRUE(latin1);
  EXPECT_EQ(latin1->imei, "35" + fffd);
  EXPECT_EQ(latin1->altitude, "4" + fffd);
  EXPECT_EQ(latin1->direction, "N" + fffd);
  EXPECT_EQ(latin1->satellites, fffd);
  EXPECT_EQ(latin1->messageStatus, "caf" + fffd);
  // With a field after it, the status loses its own last character: all of it.
  const auto multibyte = DecodeTrackerMessage("$1,2,3,010108,000000,E1.0,N1.0,0,0,0,0,ok\xC3\xA9*x!", 8, kNow);
  ASSERT_TRUE(multibyte);
  // Dropping just the last byte would leave a lone C3, so the two-byte letter goes as a whole.
  EXPECT_EQ(multibyte->messageStatus, "ok");
}

// The text ends at the first NUL. Behind the "!" this cuts off the junk and leaves a valid report;
// inside the fields it cuts off the "!" too, so there is no report.
TEST(DecodeTrackerMessage, HostileInputGivesNothingOrAReport) {
  const std::string nulInside = std::string("$1,2,3,010108,000000,E1.0,N1.0,0,0,0,0,A!") + '\0' + "junk";
  EXPECT_TRUE(DecodeTrackerMessage(nulInside, 8, kNow));
  EXPECT_FALSE(DecodeTrackerMessage(std::string("$1,2") + '\0' + ",3,010108,000000,E1.0,N1.0,0,0,0,0,A!", 8, kNow));
  // The result may be a report or nothing; these inputs (thousands of fields, broken UTF-8,
  // numbers beyond any integer or double) only have to return without a crash or an exception.
  for (const std::string& text : {std::string(), std::string("$!"), std::string("!"), std::string("$"),
                                  std::string("$") + std::string(5000, ',') + "!",
                                  std::string("$\xff\xfe,\xc3(,3,ab,cd,E\xff.,N.,,,,,\x80!"),
                                  std::string("$99999999999999999999,99999999999,3,999999,999999,E99999999999999."
                                              "9999,N1e400,0,1e400,0,0,A!")}) {
    (void)DecodeTrackerMessage(text, 8, kNow);
  }
  // Thirteen fields are enough for a report even if none can be read: the kind falls back to 0,
  // and the last field is a bare "!", which leaves an empty status.
  const auto garbage = DecodeTrackerMessage("$x,y,z,ab,cd,E12a.b,Nq.q,,,,,!", 13, kNow);
  ASSERT_TRUE(garbage);
  EXPECT_EQ(garbage->reportKind, 0);
  EXPECT_EQ(garbage->messageStatus, "");
}

}  // namespace
}  // namespace norvane
