// Whatever a tracker sends that decodes as a report can be stored: hostile
// text fields go through the decoder and the real insert on both databases and
// come back as valid UTF-8 cut to their columns.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "protocol/decode_tracker_message.h"
#include "store/position_log.h"
#include "tests/store/backend_test.h"

namespace norvane::test {
namespace {

constexpr std::time_t kNow = 1214550000;
constexpr const char* kImei = "356000000000001";
const std::string kFffd = "\xEF\xBF\xBD";

std::string Repeat(const std::string& piece, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// The report's fields 1 (IMEI), 8 (altitude), 10 (direction), 11 (satellites)
// and 12 (message status: the "!" that ends the message is its last
// character, which the decoder drops; with more fields after it, its own last
// character goes).
struct Fields {
  std::string imei = kImei;
  std::string altitude = "45.0";
  std::string direction = "180";
  std::string satellites = "7";
  std::string status = "A";
};

std::string Message(const Fields& f) {
  return "$" + f.imei + ",2,3,270608,040000,E12130.1234,N2502.5000," + f.altitude + ",10," + f.direction + "," +
         f.satellites + "," + f.status + "!";
}

struct HostileCase {
  const char* name;
  Fields sent;
  Fields stored;  // status here is what is read back
};

std::vector<HostileCase> Cases() {
  std::vector<HostileCase> cases;
  auto add = [&](const char* name, auto change, auto expect) {
    HostileCase c{name, {}, {}};
    change(c.sent);
    expect(c.stored);
    cases.push_back(std::move(c));
  };
  add("Latin1Byte", [](Fields& f) { f.status = "caf\xE9"; }, [](Fields& f) { f.status = "caf" + kFffd; });
  add("LastCharacterMultibyte", [](Fields& f) { f.status = "ok\xC3\xA9*more"; }, [](Fields& f) { f.status = "ok"; });
  add("CutMultibyteInside", [](Fields& f) { f.status = "a\xE2\x82Z"; }, [](Fields& f) { f.status = "a" + kFffd + "Z"; });
  add("LongStatus", [](Fields& f) { f.status = Repeat("\xC3\xA9", 300); },
      [](Fields& f) { f.status = Repeat("\xC3\xA9", 255); });
  add("HugeStatus", [](Fields& f) { f.status = std::string(200000, 'x'); },
      [](Fields& f) { f.status = std::string(255, 'x'); });
  add("LongImei", [](Fields& f) { f.imei = std::string(80, '9'); }, [](Fields& f) { f.imei = std::string(50, '9'); });
  add("LongAltitude", [](Fields& f) { f.altitude = Repeat("\xE6\xB7\xB1", 70); },
      [](Fields& f) { f.altitude = Repeat("\xE6\xB7\xB1", 64); });
  add("LongDirectionAndSatellites", [](Fields& f) { f.direction = f.satellites = std::string(1000, '1'); },
      [](Fields& f) { f.direction = f.satellites = std::string(64, '1'); });
  add("ControlCharacters", [](Fields& f) { f.direction = "\x01\x1B[2J\x7F\t\r\n"; },
      [](Fields& f) { f.direction = "\x01\x1B[2J\x7F\t\r\n"; });
  add("IllFormedSequences", [](Fields& f) { f.altitude = "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80"; f.satellites = "\xFF"; },
      [](Fields& f) { f.altitude = Repeat(kFffd, 9); f.satellites = kFffd; });
  add("CutCharacterAtTheLimit", [](Fields& f) { f.altitude = std::string(63, 'a') + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"; },
      [](Fields& f) { f.altitude = std::string(63, 'a') + "\xF0\x9F\x98\x80"; });
  // PostgreSQL takes a batch as one array text per column: quotes, braces,
  // backslashes, the word NULL and spaces at either end must stay text.
  add("ArrayLiteralSyntax",
      [](Fields& f) { f.direction = "\"{a}\\\"\\"; f.satellites = "NULL"; f.altitude = " x "; },
      [](Fields& f) { f.direction = "\"{a}\\\"\\"; f.satellites = "NULL"; f.altitude = " x "; });
  add("EmptyFields", [](Fields& f) { f.altitude = f.direction = ""; }, [](Fields& f) { f.altitude = f.direction = ""; });
  return cases;
}

// Each case once alone (false) and once in a batch (true).
std::vector<std::pair<bool, HostileCase>> WaysIn(const std::vector<HostileCase>& cases) {
  std::vector<std::pair<bool, HostileCase>> ways;
  for (const bool batch : {false, true})
    for (const HostileCase& c : cases) ways.emplace_back(batch, c);
  return ways;
}

class HostileReportTest : public BackendTest {};

// Both ways in: one report, and the intake's batch (on the embedded database
// its own writer, which skips the columns' length checks: only the cut keeps
// the texts within them).
TEST_P(HostileReportTest, EveryDecodedReportIsStoredAndReadsBackValid) {
  PositionLog log(pool());
  for (const auto& [batch, c] : WaysIn(Cases())) {
    SCOPED_TRACE(std::string(c.name) + (batch ? " in a batch" : " alone"));
    const auto report = DecodeTrackerMessage(Message(c.sent), 8, kNow);
    ASSERT_TRUE(report);
    if (batch) ASSERT_NO_THROW(log.InsertBatch(std::span<const PositionReport>(&*report, 1), std::nullopt));
    else ASSERT_NO_THROW(log.Insert(*report));
    std::vector<PositionReport> rows;
    const LogRange range{c.stored.imei, LogTimeType::kLocalTime, kNow - 1, kNow + 1};
    log.Query(range, [&](PositionReport&& row) { rows.push_back(std::move(row)); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].altitude, c.stored.altitude);
    EXPECT_EQ(rows[0].direction, c.stored.direction);
    EXPECT_EQ(rows[0].satellites, c.stored.satellites);
    EXPECT_EQ(rows[0].messageStatus, c.stored.status);
    log.Delete(range);
  }
}

NORVANE_ON_BOTH_BACKENDS(HostileReportTest);

}  // namespace
}  // namespace norvane::test
