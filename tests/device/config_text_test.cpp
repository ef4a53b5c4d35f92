// The INI-style configuration text of norvane-cli device read/write.
#include "device/config_text.h"

#include <gtest/gtest.h>

namespace norvane::device {
namespace {

TEST(ConfigText, Kv220TextRoundTrips) {
  Kv220Configuration config;
  config.identity = {"353451040123456", "Truck = 7", "0912", "+886", "1234", "0105"};
  config.returnType = 1;
  config.maxFixTime = 10;
  config.phoneNumbers[9] = "0999";
  config.gprs.server = "gps.example.com";
  const std::string text = Kv220ConfigText(config);
  EXPECT_NE(text.find("[tracker]\nimei = 353451040123456\n"), std::string::npos);
  EXPECT_NE(text.find("phone10 = 0999\n"), std::string::npos);
  Kv220Configuration back;
  ASSERT_EQ(ApplyKv220ConfigText(text, back), std::nullopt);
  EXPECT_EQ(back.identity.trackerName, "Truck = 7");  // split at the first "=" only
  EXPECT_EQ(back.returnType, 1);
  EXPECT_EQ(back.maxFixTime, 10);
  EXPECT_EQ(back.phoneNumbers[9], "0999");
  EXPECT_EQ(back.gprs.server, "gps.example.com");
  EXPECT_EQ(Kv220ConfigText(back), text);
}

TEST(ConfigText, Kv310TextRoundTripsAndKeepsKeysNotGiven) {
  Kv310Configuration config;
  ApplyKv310Defaults(config);
  config.reportMode = 9;
  config.sleepingNumber = "0977";
  Kv310Configuration back;
  ASSERT_EQ(ApplyKv310ConfigText(Kv310ConfigText(config), back), std::nullopt);
  EXPECT_EQ(Kv310ConfigText(back), Kv310ConfigText(config));

  ASSERT_EQ(ApplyKv310ConfigText("# only one change\r\n[kv310]\r\nreport_mode = 8\r\n", back), std::nullopt);
  EXPECT_EQ(back.reportMode, 8);
  EXPECT_EQ(back.sleepingNumber, "0977");
}

TEST(ConfigText, BadLinesAreNamedAndChangeNothing) {
  struct Case {
    const char* text;
    const char* problem;
  } const cases[] = {
      {"name = A\ncolour = red\n", "line 2: unknown key \"colour\""},
      {"report_mode = eight\n", "line 1: \"report_mode\" needs a whole number"},
      {"report_mode = 8x\n", "line 1: \"report_mode\" needs a whole number"},
      {"report_mode =\n", "line 1: \"report_mode\" needs a whole number"},
      {"\n\njust words\n", "line 3: expected \"key = value\""},
  };
  for (const Case& c : cases) {
    Kv310Configuration config;
    config.identity.trackerName = "kept";
    EXPECT_EQ(ApplyKv310ConfigText(c.text, config), std::optional<std::string>(c.problem)) << c.text;
    EXPECT_EQ(config.identity.trackerName, "kept");
  }
}

}  // namespace
}  // namespace norvane::device
