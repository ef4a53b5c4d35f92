// Every command text of the tracker command set, built from typed values.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "protocol/commands/command_builder.h"
#include "protocol/commands/gprs_command_texts.h"
#include "protocol/commands/setup_command_texts.h"
#include "protocol/commands/sms_command_texts.h"

namespace norvane::commands {
namespace {

// Pins the exact text of the tracker commands with tables: a row pairs a builder call with the
// text it must give, or with the field it must refuse, and a parameterised test runs once per row.
// GPRS texts start with $, SMS and setup texts with ?, commas part the fields and ! closes the
// text. The last tests send GPRS texts back through ParseGprsCommand, which answers a bad text
// with a message, where the builders throw.
constexpr const char* kImei = "358899001234567";

struct TextCase {
  // Becomes part of the test's name, so it has to be unique in its table and free of blanks and
  // punctuation.
  const char* name;
  // The text is built only when the test runs, so a builder that throws fails its own case and not
  // the start-up of the whole program.
  std::function<std::string()> build;
  const char* expected;
};

// The values all differ, so two swapped fields would show in the text: 120,60,5,1,3 in this order.
// Designated initialisers must follow the order in which the members are declared.
PowerModeFields Power() {
  return {.firstValue = 120, .intervalSeconds = 60, .reportCount = 5, .reportFormat = 1, .sensitivity = "3",
          .returnNumber = "+886912345678", .replyTo = "+886223456789"};
}

// Interval, count and format are filled for every mode on purpose; the expected texts then show
// which of them a mode leaves out.
DefaultReportFields Default(int mode) {
  return {.modeCode = mode, .intervalSeconds = 300, .reportCount = 10, .reportFormat = 0,
          .defaultNumber = "+886912345678", .replyTo = "+886223456789"};
}

// Only the format digit varies. The interval of 180 and the count of 20 are set even for commands
// that carry neither.
SmsReportFields Sms(int format) {
  return {.intervalSeconds = 180, .reportCount = 20, .formatDigit = format, .replyTo = "+886223456789"};
}

// Unused values are treated in two ways. GPRS and SMS commands drop the field together with its
// comma, so the 99 given to GprsStop leaves no trace. Setup commands keep the comma, since the
// position tells the fields apart: DefaultGprsPeriod gives 3,9,300,,, and then the default number,
// with count and format blank. An empty return or SOS number keeps its place in the same way.
const TextCase kCases[] = {
    {"GprsImmediate", [] { return GprsCommandText(kGprsImmediateReport, kImei); }, "$0,358899001234567!"},
    {"GprsPeriod", [] { return GprsCommandText(kGprsPeriodReport, kImei, 86400); }, "$1,358899001234567,86400!"},
    {"GprsStop", [] { return GprsCommandText(kGprsStopConnection, kImei, 99); }, "$2,358899001234567!"},
    {"GprsStopAndPeriod", [] { return GprsCommandText(kGprsStopAndPeriod, kImei, 5); }, "$3,358899001234567,5!"},
    {"Disconnect", [] { return StopConnectionText(kImei); }, "$2,358899001234567!"},
    {"SmsImmediateNmea", [] { return SmsCommandText(kSmsImmediateReport, kImei, Sms(1)); },
     "?0,358899001234567,1,+886223456789!"},
    {"SmsImmediateText", [] { return SmsCommandText(kSmsImmediateReport, kImei, Sms(0)); },
     "?0,358899001234567,0,+886223456789!"},
    {"SmsPeriodNmea", [] { return SmsCommandText(kSmsPeriodReport, kImei, Sms(1)); },
     "?1,358899001234567,180,20,1,+886223456789!"},
    {"SmsPeriodText", [] { return SmsCommandText(kSmsPeriodReport, kImei, Sms(0)); },
     "?1,358899001234567,180,20,0,+886223456789!"},
    {"SmsStop", [] { return SmsCommandText(kSmsStopReport, kImei, Sms(1)); }, "?2,358899001234567,+886223456789!"},
    {"VoiceMonitor", [] { return SmsCommandText(kVoiceMonitor, kImei, Sms(1)); }, "?6,358899001234567,+886223456789!"},
    {"SmsGprsImmediate", [] { return SmsCommandText(kSmsGprsImmediate, kImei, Sms(1)); },
     "?8,358899001234567,+886223456789!"},
    {"SmsGprsPeriod", [] { return SmsCommandText(kSmsGprsPeriod, kImei, Sms(1)); },
     "?9,358899001234567,180,+886223456789!"},
    {"ConnectTracker", [] { return ConnectTrackerText(kImei, "+886223456789"); }, "?8,358899001234567,+886223456789!"},
    {"ReturnNumberEnabled", [] { return ReturnNumberText(kImei, 1, "0912345678", "+886223456789"); },
     "?7,358899001234567,1,1,0912345678,+886223456789!"},
    {"ReturnNumberDisabledEmpty", [] { return ReturnNumberText(kImei, 0, "", "+886223456789"); },
     "?7,358899001234567,1,0,,+886223456789!"},
    {"FixingTime", [] { return FixingTimeText(kImei, 3, "+886223456789"); }, "?7,358899001234567,2,3,+886223456789!"},
    {"DefaultSmsImmediate", [] { return DefaultReportModeText(kImei, Default(kDefaultSmsImmediate)); },
     "?7,358899001234567,3,0,,,0,+886912345678,+886223456789!"},
    {"DefaultSmsPeriod", [] { return DefaultReportModeText(kImei, Default(kDefaultSmsPeriod)); },
     "?7,358899001234567,3,1,300,10,0,+886912345678,+886223456789!"},
    {"DefaultStop", [] { return DefaultReportModeText(kImei, Default(kDefaultStopReport)); },
     "?7,358899001234567,3,2,,,,+886912345678,+886223456789!"},
    {"DefaultGprsImmediate", [] { return DefaultReportModeText(kImei, Default(kDefaultGprsImmediate)); },
     "?7,358899001234567,3,8,,,,+886912345678,+886223456789!"},
    {"DefaultGprsPeriod", [] { return DefaultReportModeText(kImei, Default(kDefaultGprsPeriod)); },
     "?7,358899001234567,3,9,300,,,+886912345678,+886223456789!"},
    {"SosNumbers", [] { return SosNumbersText(kImei, "110", "", "0912345678", "+886223456789"); },
     "?7,358899001234567,4,110,,0912345678,+886223456789!"},
    {"ParkingMode", [] { return ParkingModeText(kImei, Power()); },
     "?7,358899001234567,5,120,60,5,1,3,+886912345678,+886223456789!"},
    {"SleepingMode", [] { return SleepingModeText(kImei, Power()); },
     "?7,358899001234567,6,120,60,5,1,3,+886912345678,+886223456789!"},
    {"GprsSetting",
     [] {
       // The members are filled by position, so reordering GprsSettingFields would change this
       // text. The empty sixth value leaves two commas in a row after 8.8.8.8.
       return GprsSettingText(kImei, {"5000", "internet", "user", "secret", "8.8.8.8", "", "track.example.org"},
                              "+886223456789");
     },
     "?7,358899001234567,7,5000,internet,user,secret,8.8.8.8,,track.example.org,+886223456789!"},
};

class CommandTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(CommandTextTest, ProducesTheExactText) { EXPECT_EQ(GetParam().build(), GetParam().expected); }

// The row's name replaces the running number, so a failure reads
// AllCommands/CommandTextTest.ProducesTheExactText/GprsStop.
INSTANTIATE_TEST_SUITE_P(AllCommands, CommandTextTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A field that holds a grammar character is refused with a message naming the field.
struct RefusalCase {
  const char* name;
  std::function<std::string()> build;
  // The label as the error message spells it, which is not always the name of the member.
  const char* fieldLabel;
};

// A comma inside a value would shift the fields after it, and a ! would end the text early. The
// rows put such characters into different fields and builders, so each has to do its own check.
const RefusalCase kRefusals[] = {
    {"CommaInImei", [] { return GprsCommandText(kGprsImmediateReport, "3588,9900123456"); }, "IMEI"},
    {"BangInReplyTo", [] { return SmsCommandText(kSmsStopReport, kImei, {.replyTo = "+886!1"}); }, "Return number"},
    {"DollarInSos", [] { return SosNumbersText(kImei, "$2", "", "", "+886"); }, "SOS 1"},
    {"CommaInApn",
     [] {
       // Only the APN is set, so the refusal has to name that field.
       GprsSettingFields fields;
       fields.apn = "a,b";
       return GprsSettingText(kImei, fields, "+886");
     },
     "APN"},
    {"BangInPassword",
     [] {
       GprsSettingFields fields;
       fields.password = "pa!ss";
       return GprsSettingText(kImei, fields, "+886");
     },
     "User password"},
    {"CommaInDefaultNumber", [] { return ReturnNumberText(kImei, 1, "0912,345678", "+886"); },
     "Default return phone number"},
};

class CommandRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CommandRefusalTest, RefusesTheFieldByName) {
  try {
    const std::string text = GetParam().build();
    // Reached only if nothing was thrown; printing the text shows what slipped through. An
    // exception of another type is not caught below and fails the test too.
    FAIL() << "built " << text;
  } catch (const CommandTextError& error) {
    // Searching backwards from position 0 can match only at the very start, so the message must
    // begin with the label and not just mention it.
    EXPECT_EQ(std::string(error.what()).rfind(GetParam().fieldLabel, 0), 0u) << error.what();
    EXPECT_NE(std::string(error.what()).find("must not contain"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(GrammarCharacters, CommandRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& param) { return std::string(param.param.name); });

// An unknown mode is an error of the calling code, so it throws std::invalid_argument. 4 is one
// past the last GPRS mode, and 3 falls in the gap between the default modes 2 and 8.
TEST(CommandTextTest, RejectsUnknownModes) {
  EXPECT_THROW(GprsCommandText(4, kImei), std::invalid_argument);
  EXPECT_THROW(SmsCommandText(-1, kImei, {}), std::invalid_argument);
  EXPECT_THROW(DefaultReportModeText(kImei, Default(3)), std::invalid_argument);
}

// Typed text read back: every text the dialog builds parses to its own parts.
TEST(ParseGprsCommandTest, ReadsBackEveryModeTheDialogBuilds) {
  for (int mode = 0; mode < kGprsReportModeCount; ++mode) {
    const auto parsed = ParseGprsCommand(GprsCommandText(mode, kImei, 300));
    // The streamed message is evaluated only if the assertion fails. Otherwise std::get would
    // throw here, because the variant holds a command and not a string.
    ASSERT_TRUE(std::holds_alternative<GprsCommand>(parsed)) << mode << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<GprsCommand>(parsed).mode, mode);
    EXPECT_EQ(std::get<GprsCommand>(parsed).imei, kImei);
    // 300 is passed for every mode, but only modes 1 and 3 write it into the text; 0 and 2 have no
    // interval to read back and give 0.
    EXPECT_EQ(std::get<GprsCommand>(parsed).intervalSeconds, mode % 2 == 1 ? 300 : 0);
  }
}

TEST(ParseGprsCommandTest, RefusesTextsOutsideTheGrammar) {
  struct Case {
    const char* text;
    const char* reason;  // a word the message must carry
  };
  // The expected word shows which check refused the text. A wrong shape gets the general usage
  // message, a right shape with a bad IMEI gets "digits only", and a bad interval gets the range.
  // 4 and 86401 sit just outside the limits, and the twenty-digit number, too large for a 64-bit
  // integer, must still be reported as out of range.
  const Case cases[] = {
      {"", "GPRS command is"},
      {"$0,358899001234567", "GPRS command is"},           // no closing "!"
      {"0,358899001234567!", "GPRS command is"},           // no "$"
      {"$4,358899001234567!", "GPRS command is"},          // no such mode
      {"$0,358899001234567,60!", "GPRS command is"},       // mode 0 takes no interval
      {"$1,358899001234567!", "GPRS command is"},          // mode 1 needs one
      {"$0,3588!99001234567!", "GPRS command is"},         // a second "!" would end it early
      {"$0,$358899001234567!", "GPRS command is"},
      {"$0,35889900123456X!", "digits only"},
      {"$0,!", "digits only"},
      {"$1,358899001234567,4!", "5 to 86400"},
      {"$3,358899001234567,86401!", "5 to 86400"},
      {"$3,358899001234567,99999999999999999999!", "5 to 86400"},
      {"$1,358899001234567,-60!", "5 to 86400"},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseGprsCommand(c.text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.text;
    EXPECT_NE(std::get<std::string>(parsed).find(c.reason), std::string::npos) << c.text;
  }
}

}  // namespace
}  // namespace norvane::commands
