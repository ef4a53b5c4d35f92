// The INI-style configuration text of norvane-cli device read/write.
#include "device/config_text.h"

#include <gtest/gtest.h>

namespace norvane::device {
namespace {

TEST(ConfigText, Kv220TextRoundTrips) {
  Kv220Configuration config;
  // The name contains " = " on purpose, since that is also what separates a key from its value.
  config.identity = {"353451040123456", "Truck = 7", "0912", "+886", "1234", "0105"};
  config.returnType = 1;
  config.maxFixTime = 10;
  // Keys count from one, so array entry 9 is written as phone10.
  config.phoneNumbers[9] = "0999";
  config.gprs.server = "gps.example.com";
  const std::string text = Kv220ConfigText(config);
  EXPECT_NE(text.find("[tracker]\nimei = 353451040123456\n"), std::string::npos);
  EXPECT_NE(text.find("phone10 = 0999\n"), std::string::npos);
  Kv220Configuration back;
  // An empty result means the text was applied; otherwise it holds the problem as a sentence.
  ASSERT_EQ(ApplyKv220ConfigText(text, back), std::nullopt);
  EXPECT_EQ(back.identity.trackerName, "Truck = 7");  // split at the first "=" only
  EXPECT_EQ(back.returnType, 1);
  EXPECT_EQ(back.maxFixTime, 10);
  EXPECT_EQ(back.phoneNumbers[9], "0999");
  EXPECT_EQ(back.gprs.server, "gps.example.com");
  // Comparing the whole text again covers the keys that are not checked one by one above.
  EXPECT_EQ(Kv220ConfigText(back), text);
}

TEST(ConfigText, Kv310TextRoundTripsAndKeepsKeysNotGiven) {
  Kv310Configuration config;
  ApplyKv310Defaults(config);
  config.reportMode = 9;
  config.sleepingNumber = "0977";
  // Left without the defaults, so that what it holds afterwards has to come from the text.
  Kv310Configuration back;
  ASSERT_EQ(ApplyKv310ConfigText(Kv310ConfigText(config), back), std::nullopt);
  EXPECT_EQ(Kv310ConfigText(back), Kv310ConfigText(config));

  // Comments, section headings and Windows line ends are accepted. The text is applied on top of
  // what `back` already holds, so the sleeping number survives.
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
      {"[file]\nmodel = kv220\n[tracker]\nname = B\n", "line 2: this file is for a KV-220, not a KV-310"},
      {"[file]\nmodel = kv999\n", "line 2: unknown model \"kv999\": kv310 or kv220"},
      {"[file]\nmodel = kv310\nformat = 2\nname = B\n", "line 3: format \"2\" is not one this Norvane reads (1)"},
  };
  for (const Case& c : cases) {
    Kv310Configuration config;
    config.identity.trackerName = "kept";
    // Some cases give a valid name before or after the bad line. The name still stays "kept", so a
    // text has to be checked to its end before any value is stored.
    EXPECT_EQ(ApplyKv310ConfigText(c.text, config), std::optional<std::string>(c.problem)) << c.text;
    EXPECT_EQ(config.identity.trackerName, "kept");
  }
}

TEST(ConfigText, TextNamesItsModelAndFormat) {
  Kv220Configuration kv220;
  // Matches only at the very start, so the model and format come before the settings.
  EXPECT_EQ(Kv220ConfigText(kv220).rfind("[file]\nmodel = kv220\nformat = 1\n\n[tracker]\n", 0), 0u);
  struct Case {
    std::string text;
    std::optional<TrackerModel> model;
    std::string problem;
  } const cases[] = {
      {Kv220ConfigText(kv220), TrackerModel::kKv220, ""},
      {Kv310ConfigText(Kv310Configuration{}), TrackerModel::kKv310, ""},
      {"name = A\n", std::nullopt, ""},  // written by hand: no model
      {"model = kv9\n", std::nullopt, "line 1: unknown model \"kv9\": kv310 or kv220"},
  };
  for (const Case& c : cases) {
    std::string problem;
    // No model is returned both for a text that names none and for one that names an unknown
    // model. Only `problem` tells the two apart.
    EXPECT_EQ(ConfigTextModel(c.text, problem), c.model) << c.text;
    EXPECT_EQ(problem, c.problem) << c.text;
  }
}

TEST(ConfigText, DiffListsExactlyTheKeysTheFileWouldChange) {
  Kv310Configuration tracker;
  ApplyKv310Defaults(tracker);
  tracker.identity.trackerName = "Dog";
  std::string text = Kv310ConfigText(tracker);
  std::string problem;
  EXPECT_TRUE(DiffKv310ConfigText(text, tracker, problem).empty());
  // Keys absent from the text are not compared, so a single line with an equal value gives no
  // difference.
  EXPECT_TRUE(DiffKv310ConfigText("[kv310]\nreport_mode = " + std::to_string(tracker.reportMode) + "\n", tracker,
                                  problem).empty());  // a key given with the tracker's own value
  EXPECT_EQ(problem, "");

  // 10 is the length of "name = Dog".
  text.replace(text.find("name = Dog"), 10, "name = Cat");
  text += "sleeping_number = 0977\n";
  // Each entry is the key, the value in the file and the value in the tracker. An empty value on
  // the tracker's side still counts as a difference.
  const std::vector<ConfigDifference> expected = {{"name", "Cat", "Dog"}, {"sleeping_number", "0977", ""}};
  EXPECT_EQ(DiffKv310ConfigText(text, tracker, problem), expected);

  // A refused text gives an empty list too, just like one without differences, so a caller has to
  // look at `problem` before trusting the result.
  EXPECT_TRUE(DiffKv310ConfigText("model = kv220\nname = Cat\n", tracker, problem).empty());
  EXPECT_EQ(problem, "line 1: this file is for a KV-220, not a KV-310");
}

}  // namespace
}  // namespace norvane::device
