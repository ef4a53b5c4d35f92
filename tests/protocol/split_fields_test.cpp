/*
 * Runs SplitFields over a table of texts, delimiter sets and options and compares both the fields
 * and the returned count. Each row names one rule, such as how empty fields, quotes, escapes,
 * trimming or a maximum count behave, and becomes a test of its own. A last test checks that a
 * long run of separators loses no field.
 */
#include "protocol/split_fields.h"

#include <gtest/gtest.h>

namespace norvane {
namespace {

using Fields = std::vector<std::string>;

// `name` becomes part of the test name, so it may hold only letters, digits and underscores and
// must be unique.
struct SplitCase {
  const char* name;
  std::string text;
  std::string delimiters;
  SplitOptions options;
  Fields expected;
};

class SplitFieldsTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitFieldsTable, GivesTheExpectedFields) {
  const SplitCase& c = GetParam();
  // The old entry shows that SplitFields replaces the vector's content instead of adding to it,
  // even when the result is empty.
  Fields fields{"stale"};
  const int count = SplitFields(c.text, c.delimiters, fields, c.options);
  EXPECT_EQ(fields, c.expected);
  EXPECT_EQ(count, static_cast<int>(c.expected.size()));
}

// Every character of the delimiter text separates by itself. Empty fields are dropped unless
// keepEmpty is set; then "a,b," ends with an empty third field, except where maxCount 2 has
// already stopped the split. Quotes are removed and shield the delimiters inside them, and blanks
// before a quote stay unless trim is set.
const SplitCase kCases[] = {
    {"EmptyText", "", ",", {}, {}},
    {"EmptyDelimiters", "a,b", "", {}, {}},
    {"ReportShapeKeepsLeadingEmpty", "$1,2*3!", "$,*", {.keepEmpty = true}, {"", "1", "2", "3!"}},
    {"AdjacentSeparatorsKeepEmpty", "a,,b", ",", {.keepEmpty = true}, {"a", "", "b"}},
    {"AdjacentSeparatorsDropEmpty", ",,a,,b", ",", {}, {"a", "b"}},
    {"TrailingDelimiterGivesLastEmpty", "a,b,", ",", {.keepEmpty = true}, {"a", "b", ""}},
    {"TrailingDelimiterWithoutKeepEmpty", "a,b,", ",", {}, {"a", "b"}},
    {"OnlyDelimiterKeepEmpty", ",", ",", {.keepEmpty = true}, {"", ""}},
    {"LeadingBlanksStayInField", "  a, b", ",", {}, {"  a", " b"}},
    {"TrimBothEnds", "  a , b\t", ",", {.trim = true}, {"a", "b"}},
    {"QuotedFieldKeepsDelimiters", "\"a,b\",c", ",", {.quotes = true}, {"a,b", "c"}},
    {"QuoteAfterBlanks", " \"x,y\",z", ",", {.quotes = true}, {" x,y", "z"}},
    {"UnclosedQuoteRunsToEnd", "\"a,b", ",", {.quotes = true}, {"a,b"}},
    {"QuotesOffAreOrdinary", "\"a,b\"", ",", {}, {"\"a", "b\""}},
    {"EscapedDelimiter", "a\\,b,c", ",", {.escapes = true}, {"a,b", "c"}},
    {"EscapeAtEndIsKept", "a\\", ",", {.escapes = true}, {"a\\"}},
    {"EscapedTrailingDelimiterIsNoSeparator", "a\\,", ",", {.escapes = true, .keepEmpty = true}, {"a,"}},
    {"MaxCountStops", "a,b,c,d", ",", {.maxCount = 2}, {"a", "b"}},
    {"MaxCountLeavesNoTrailingEmpty", "a,b,", ",", {.maxCount = 2, .keepEmpty = true}, {"a", "b"}},
    {"SeveralDelimiterCharacters", "+CMGR: \"REC READ\",\"+886\"", ":,", {.trim = true, .quotes = true},
     {"+CMGR", "REC READ", "+886"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SplitFieldsTable, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// 5000 separators stand between 5001 fields, all of them empty.
TEST(SplitFields, ManyEmptyFieldsAreAllKept) {
  std::vector<std::string> fields;
  EXPECT_EQ(SplitFields(std::string(5000, ','), ",", fields, {.keepEmpty = true}), 5001);
}

}  // namespace
}  // namespace norvane
