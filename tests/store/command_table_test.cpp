// Stored GPRS commands on both databases: ids, the one-way state changes that
// keep two processes from both delivering or cancelling a command, expiry,
// and the listing.
#include "store/command_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/store/backend_test.h"

namespace norvane::test {
namespace {

// The tests queue commands with Add, push them through state changes with Move and ExpireDue, and
// read the outcome back through Find, Queued and Recent. Every time is passed in as an argument
// counted from one fixed moment, so no result depends on the clock. A refused change shows twice:
// in the return value and in the state that Find reports afterwards.
constexpr int64_t kNow = 1'800'000'000;
constexpr const char* kImei = "358899001234567";

// Keeps the listing's order, so one vector comparison checks both which commands are listed and
// how they are sorted.
std::vector<int64_t> Ids(const std::vector<StoredCommand>& commands) {
  std::vector<int64_t> ids;
  for (const StoredCommand& command : commands) ids.push_back(command.id);
  return ids;
}

class CommandTableTest : public BackendTest {};

TEST_P(CommandTableTest, KeepsWhatWasQueuedWithItsTimes) {
  CommandTable table(pool());
  const StoredCommand first = table.Add(kImei, "$1," + std::string(kImei) + ",60!", 1, "cli", 300, kNow);
  // Another IMEI and a later time, so that the sort order and the IMEI filter below each have
  // something to tell apart.
  const StoredCommand second = table.Add("358899001234568", "$0,358899001234568!", 0, "desktop", 60, kNow + 5);
  EXPECT_GT(first.id, 0);
  EXPECT_GT(second.id, first.id);

  const std::optional<StoredCommand> found = table.Find(first.id);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->imei, kImei);
  EXPECT_EQ(found->text, "$1,358899001234567,60!");
  EXPECT_EQ(found->kind, 1);
  EXPECT_EQ(found->origin, "cli");
  EXPECT_EQ(found->state, CommandState::kQueued);
  EXPECT_EQ(found->created, kNow);
  EXPECT_EQ(found->sent, 0);
  // The lifetime given to Add is stored as a moment: 1800000000 + 300 = 1800000300.
  EXPECT_EQ(found->expires, kNow + 300);
  EXPECT_FALSE(table.Find(second.id + 1000));

  EXPECT_EQ(Ids(table.Queued()), (std::vector<int64_t>{first.id, second.id})) << "oldest first";
  EXPECT_EQ(Ids(table.Recent("", 10)), (std::vector<int64_t>{second.id, first.id})) << "newest first";
  EXPECT_EQ(Ids(table.Recent(kImei, 10)), std::vector<int64_t>{first.id});
  // The limit cuts after sorting, so a limit of 1 leaves the newest command.
  EXPECT_EQ(Ids(table.Recent("", 1)), std::vector<int64_t>{second.id});
}

TEST_P(CommandTableTest, AStateMovesOnOnlyFromTheStateExpected) {
  CommandTable table(pool());
  const int64_t id = table.Add(kImei, "$0,358899001234567!", 0, "cli", 300, kNow).id;
  struct Step {
    CommandState from;
    CommandState to;
    bool moves;
  };
  // The steps share one command and their order matters: each starts from the state the previous
  // one left, and a refused step must leave that state as it was.
  const Step steps[] = {
      {CommandState::kSent, CommandState::kAnswered, false},  // not sent yet
      {CommandState::kQueued, CommandState::kSent, true},
      {CommandState::kQueued, CommandState::kCancelled, false},  // too late: it went out
      {CommandState::kQueued, CommandState::kSent, false},       // a second deliverer loses
      {CommandState::kSent, CommandState::kAnswered, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(CommandStateText(step.from)) + " -> " + CommandStateText(step.to));
    EXPECT_EQ(table.Move(id, step.from, step.to, kNow + 7), step.moves);
  }
  const StoredCommand done = *table.Find(id);
  EXPECT_EQ(done.state, CommandState::kAnswered);
  EXPECT_EQ(done.sent, kNow + 7);
  EXPECT_TRUE(table.Queued().empty());
}

TEST_P(CommandTableTest, ExpiresOnlyQueuedCommandsWhoseTimeIsUp) {
  CommandTable table(pool());
  // These three expire at kNow + 10, + 11 and + 10. The third differs from the first only in
  // having been sent, so its survival below comes from its state and not from its time.
  const int64_t due = table.Add(kImei, "$0,358899001234567!", 0, "cli", 10, kNow).id;
  const int64_t later = table.Add(kImei, "$0,358899001234567!", 0, "cli", 11, kNow).id;
  const int64_t sent = table.Add(kImei, "$0,358899001234567!", 0, "cli", 10, kNow).id;
  ASSERT_TRUE(table.Move(sent, CommandState::kQueued, CommandState::kSent, kNow + 1));

  EXPECT_EQ(table.ExpireDue(kNow + 9), 0u);
  EXPECT_EQ(table.ExpireDue(kNow + 10), 1u) << "due at its expiry time";
  EXPECT_EQ(table.Find(due)->state, CommandState::kExpired);
  EXPECT_EQ(table.Find(later)->state, CommandState::kQueued);
  EXPECT_EQ(table.Find(sent)->state, CommandState::kSent) << "a command that went out never expires";
  // Expiry counts as a move too: the command is no longer queued, so a late cancel finds the wrong
  // starting state.
  EXPECT_FALSE(table.Move(due, CommandState::kQueued, CommandState::kCancelled, kNow + 12));
}

NORVANE_ON_BOTH_BACKENDS(CommandTableTest);

}  // namespace
}  // namespace norvane::test
