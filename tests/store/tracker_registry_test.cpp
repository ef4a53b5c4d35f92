// The tracker registry against real databases: load order and colours, the
// duplicate rules, edit and delete, hostile texts, and what a failed change
// leaves behind.
#include "store/tracker_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "store/cg_odbc_ex.h"
#include "store/odbc_connection.h"
#include "store/odbc_statement.h"
#include "store/users_table.h"
#include "tests/store/backend_test.h"

namespace norvane::test {
namespace {

// Varies the name, IMEI and type, and gives the other stored fields fixed values that later checks
// rely on, such as icon 3 and phone 912345678.
TrackerRecord Tracker(const std::string& name, const std::string& imei, int32_t type = kTrackerKv310) {
  TrackerRecord tracker;
  tracker.name = name;
  tracker.imei = imei;
  tracker.prefix = "+886";
  tracker.phone = "912345678";
  tracker.icon = 3;
  tracker.enableDefault = 1;
  tracker.defaultNumber = "0912000111";
  tracker.trackerType = type;
  return tracker;
}

// Leaves out link and track, which belong to the running program: a registry that has just loaded
// starts them afresh, so they would differ after a reload.
void ExpectSameStoredFields(const TrackerRecord& actual, const TrackerRecord& expected) {
  EXPECT_EQ(actual.name, expected.name);
  EXPECT_EQ(actual.imei, expected.imei);
  EXPECT_EQ(actual.prefix, expected.prefix);
  EXPECT_EQ(actual.phone, expected.phone);
  EXPECT_EQ(actual.icon, expected.icon);
  EXPECT_EQ(actual.enableDefault, expected.enableDefault);
  EXPECT_EQ(actual.defaultNumber, expected.defaultNumber);
  EXPECT_EQ(actual.trackerType, expected.trackerType);
}

class TrackerRegistryTest : public BackendTest {
 protected:
  // A second registry over the same table: what the next start of the program would load.
  std::vector<TrackerRecord> Reloaded() {
    // Compares what reached the table, not what the registry under test holds in memory. A change
    // made in only one of the two places shows up as a difference.
    TrackerRegistry fresh(pool());
    fresh.Load();
    return fresh.Snapshot();
  }
};

// Uses the two types that are not the helper's default, so a type lost on the way to the table or
// back would be noticed.
TEST_P(TrackerRegistryTest, AddedTrackersLoadInTableOrderWithStoredFields) {
  TrackerRegistry registry(pool());
  const TrackerRecord first = Tracker("Alpha", "356000000000001", kTrackerKv220Gprs);
  const TrackerRecord second = Tracker("Beta", "356000000000002", kTrackerKv220Sms);
  ASSERT_TRUE(registry.Add(first).ok);
  ASSERT_TRUE(registry.Add(second).ok);
  const auto loaded = Reloaded();
  ASSERT_EQ(loaded.size(), 2u);
  ExpectSameStoredFields(loaded[0], first);
  ExpectSameStoredFields(loaded[1], second);
  EXPECT_EQ(loaded[0].link.state, LinkState::kIdle);
  EXPECT_EQ(loaded[1].track.colour, "#00FF00");
}

// Holds quotes, semicolons, comment marks, a backslash, pattern characters and text outside ASCII.
// All of it must come back byte for byte, neither ending the SQL text early nor being escaped
// twice.
TEST_P(TrackerRegistryTest, HostileTextsAreStoredUnchanged) {
  TrackerRegistry registry(pool());
  TrackerRecord tracker = Tracker("Bob's van; drop table users; --", "35600'0\\0%001");
  tracker.phone = "09\"12\" 345_678%";
  tracker.prefix = "+8'86";
  tracker.defaultNumber = "台北 ☎ 0912";
  ASSERT_TRUE(registry.Add(tracker).ok);
  const auto loaded = Reloaded();
  ASSERT_EQ(loaded.size(), 1u);
  ExpectSameStoredFields(loaded[0], tracker);
}

// There are five colours and six trackers, so the sixth shares the fifth's. Load gives them out by
// position in the list; Add does not.
TEST_P(TrackerRegistryTest, ColoursFollowListPositionAndStopAtTheFifth) {
  TrackerRegistry registry(pool());
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(registry.Add(Tracker("T" + std::to_string(i), "35600000000000" + std::to_string(i))).ok);
  }
  // Added during the run: the first colour until the next load.
  EXPECT_EQ(registry.Snapshot()[5].track.colour, "#FF0000");
  EXPECT_EQ(registry.Snapshot()[5].track.dotImage, "Dot1.png");
  registry.Load();
  const auto trackers = registry.Snapshot();
  ASSERT_EQ(trackers.size(), 6u);
  const char* colours[] = {"#FF0000", "#00FF00", "#0000FF", "#00FFFF", "#FF00FF", "#FF00FF"};
  const char* dots[] = {"Dot1.png", "Dot2.png", "Dot3.png", "Dot4.png", "Dot5.png", "Dot5.png"};
  for (size_t i = 0; i < trackers.size(); ++i) {
    EXPECT_EQ(trackers[i].track.colour, colours[i]) << i;
    EXPECT_EQ(trackers[i].track.dotImage, dots[i]) << i;
  }
}

TEST_P(TrackerRegistryTest, DuplicateNameOrImeiIsRefusedAndChangesNothing) {
  TrackerRegistry registry(pool());
  ASSERT_TRUE(registry.Add(Tracker("Alpha", "356000000000001")).ok);
  ASSERT_TRUE(registry.Add(Tracker("Beta", "356000000000002")).ok);
  // The first clash repeats only a name and the second only an IMEI, so either one alone must be
  // enough for a refusal.
  const TrackerRecord clashes[] = {Tracker("Alpha", "356000000000009"), Tracker("Gamma", "356000000000002")};
  for (const TrackerRecord& clash : clashes) {
    const RegistryOutcome added = registry.Add(clash);
    EXPECT_FALSE(added.ok);
    EXPECT_EQ(added.message, "Duplicate IMEI or tracker name is not allowed.");
    // Editing Alpha into the other tracker's name or IMEI is refused the same way.
    const RegistryOutcome edited = registry.Edit("356000000000001", Tracker("Beta", "356000000000001"));
    EXPECT_FALSE(edited.ok);
    EXPECT_EQ(edited.message, kDuplicateTrackerText);
  }
  EXPECT_EQ(registry.Size(), 2u);
  // The table is checked as well as the list, since a refusal that came after the insert would
  // leave a third row.
  EXPECT_EQ(Reloaded().size(), 2u);
  EXPECT_EQ(Reloaded()[0].name, "Alpha");
}

// A tracker must not count as a duplicate of itself, or no edit could keep its name or IMEI.
TEST_P(TrackerRegistryTest, EditKeepsPositionAndLinkStateAndMayKeepNameAndImei) {
  TrackerRegistry registry(pool());
  ASSERT_TRUE(registry.Add(Tracker("Alpha", "356000000000001")).ok);
  ASSERT_TRUE(registry.Add(Tracker("Beta", "356000000000002")).ok);
  registry.UpdateByImei("356000000000001", [](TrackerRecord& t) { t.link.state = LinkState::kPeriodic; });
  TrackerRecord changed = Tracker("Alpha", "356000000000001", kTrackerKv220Sms);  // same name and IMEI
  changed.phone = "987654321";
  changed.icon = 9;
  ASSERT_TRUE(registry.Edit("356000000000001", changed).ok);
  const auto trackers = registry.Snapshot();
  ExpectSameStoredFields(trackers[0], changed);
  EXPECT_EQ(trackers[0].link.state, LinkState::kPeriodic);
  const auto loaded = Reloaded();
  ASSERT_EQ(loaded.size(), 2u);
  // Searched by name, not by position: an edit deletes the row and inserts it anew, so the table
  // may return it in another place, while the list in memory keeps Alpha first.
  const auto it = std::find_if(loaded.begin(), loaded.end(), [](const auto& t) { return t.name == "Alpha"; });
  ASSERT_NE(it, loaded.end());
  ExpectSameStoredFields(*it, changed);
}

TEST_P(TrackerRegistryTest, FailedEditKeepsTheOldRow) {
  TrackerRegistry registry(pool());
  const TrackerRecord original = Tracker("Alpha", "356000000000001");
  ASSERT_TRUE(registry.Add(original).ok);
  // Longer than the name column: the insert fails after the delete of the old row.
  EXPECT_THROW(registry.Edit("356000000000001", Tracker(std::string(300, 'x'), "356000000000001")), CGOdbcEx);
  ExpectSameStoredFields(registry.Snapshot()[0], original);
  const auto loaded = Reloaded();
  ASSERT_EQ(loaded.size(), 1u);
  ExpectSameStoredFields(loaded[0], original);
}

// The IMEIs end in the first letter of the name, so Beta has 35600000000000B. Edits and removals
// have to keep the IMEI lookup in step with the list.
TEST_P(TrackerRegistryTest, LookupByImeiFollowsEditsAndRemovals) {
  TrackerRegistry registry(pool());
  for (const char* name : {"Alpha", "Beta", "Gamma"}) {
    ASSERT_TRUE(registry.Add(Tracker(name, std::string("35600000000000") + name[0])).ok);
  }
  ASSERT_TRUE(registry.Edit("35600000000000B", Tracker("Beta", "356000000000009")).ok);
  EXPECT_FALSE(registry.FindByImei("35600000000000B"));
  EXPECT_EQ(registry.FindByImei("356000000000009")->name, "Beta");

  // Removing the first entry moves the others up by one. A lookup still holding the old positions
  // would hand out the wrong tracker or run past the end, so Gamma is asked for next.
  ASSERT_TRUE(registry.Remove("35600000000000A").ok);
  std::string changed;
  EXPECT_TRUE(registry.UpdateByImei("35600000000000G", [&](TrackerRecord& record) { changed = record.name; }));
  EXPECT_EQ(changed, "Gamma");
  EXPECT_FALSE(registry.UpdateByImei("35600000000000A", [](TrackerRecord&) {}));

  registry.Load();
  EXPECT_EQ(registry.FindByImei("356000000000009")->name, "Beta");
}

TEST_P(TrackerRegistryTest, ASlotFindsItsTrackerAgainOnlyWhileTheListKeepsItsOrder) {
  // The intake looks a tracker up on arrival and answers from the same slot
  // later; the list may change in between.
  TrackerRegistry registry(pool());
  for (const char* name : {"Alpha", "Beta", "Gamma"}) {
    ASSERT_TRUE(registry.Add(Tracker(name, std::string("35600000000000") + name[0])).ok);
  }
  // One slot serves all the calls below, so each call starts with what the one before it left
  // there.
  TrackerSlot slot;
  const auto nameAt = [&](const std::string& imei) {
    std::string name;
    // The update function runs only when the tracker is found, and the registry's answer says
    // whether it ran. It copies the name out, which shows which record was really reached.
    return registry.UpdateByImei(imei, slot, [&](TrackerRecord& record) { name = record.name; }) ? name : "(none)";
  };
  EXPECT_EQ(nameAt("35600000000000G"), "Gamma");
  ASSERT_TRUE(registry.Add(Tracker("Delta", "35600000000000D")).ok);
  EXPECT_EQ(nameAt("35600000000000G"), "Gamma");
  // The list is now Beta, Gamma, Delta. Index 2, right for Gamma until here, holds Delta, so a
  // remembered place has to be checked against the IMEI before it is used.
  ASSERT_TRUE(registry.Remove("35600000000000A").ok);  // Delta moves to where Gamma was
  EXPECT_EQ(nameAt("35600000000000G"), "Gamma");
  // Here Gamma keeps its place and only the IMEI changes. The old IMEI must find nothing, although
  // the record is still where the slot last found it.
  ASSERT_TRUE(registry.Edit("35600000000000G", Tracker("Gamma", "356000000000007")).ok);
  EXPECT_EQ(nameAt("35600000000000G"), "(none)");
  EXPECT_EQ(nameAt("356000000000007"), "Gamma");
}

TEST_P(TrackerRegistryTest, AnImeiEditEndsTheOldLinkAndOtherEditsKeepIt) {
  TrackerRegistry registry(pool());
  ASSERT_TRUE(registry.Add(Tracker("Alpha", "356000000000001")).ok);
  // Fills the link and the track as a connected tracker would, so that whatever an edit clears or
  // keeps can be seen.
  ASSERT_TRUE(registry.UpdateByImei("356000000000001", [](TrackerRecord& record) {
    record.link.state = LinkState::kPeriodic;
    record.link.connection = 7;
    record.link.pendingCommand = "$1,356000000000001,60!";
    record.track.reports.emplace_back();
  }));
  // Only the name changes, so the tracker is still the same device and its connection and reports
  // stay.
  ASSERT_TRUE(registry.Edit("356000000000001", Tracker("Alpha 2", "356000000000001")).ok);
  TrackerRecord kept = *registry.FindByImei("356000000000001");
  EXPECT_EQ(kept.link.state, LinkState::kPeriodic);
  EXPECT_EQ(kept.link.connection, 7u);
  EXPECT_EQ(kept.track.reports.size(), 1u);

  // A new IMEI means another device. The old connection, the pending command and the collected
  // reports would be wrong for it, so they are reset, while the colour stays.
  ASSERT_TRUE(registry.Edit("356000000000001", Tracker("Alpha 2", "356000000000002")).ok);
  const TrackerRecord moved = *registry.FindByImei("356000000000002");
  EXPECT_EQ(moved.link.state, LinkState::kIdle) << "the old IMEI's connection is not this tracker's";
  EXPECT_EQ(moved.link.connection, 0u);
  EXPECT_EQ(moved.link.pendingCommand, "") << "a command naming the old IMEI";
  EXPECT_TRUE(moved.track.reports.empty());
  EXPECT_EQ(moved.track.colour, kept.track.colour) << "its place in the list, and so its look, stay";
}

TEST_P(TrackerRegistryTest, LookupByNameFollowsAddsEditsAndRemovals) {
  TrackerRegistry registry(pool());
  for (const char* name : {"Alpha", "Beta", "Gamma"}) {
    ASSERT_TRUE(registry.Add(Tracker(name, std::string("35600000000000") + name[0])).ok);
  }
  // After the edit, the add and the removal of Alpha the list reads Delta, Gamma, Beta. That is
  // why Delta is expected at 0 and Beta, added last, at 2.
  EXPECT_EQ(registry.IndexOfName("Gamma"), 2u);
  ASSERT_TRUE(registry.Edit("35600000000000B", Tracker("Delta", "35600000000000B")).ok);
  EXPECT_FALSE(registry.IndexOfName("Beta"));
  EXPECT_TRUE(registry.Add(Tracker("Beta", "35600000000000X")).ok) << "a name given up is free again";
  ASSERT_TRUE(registry.Remove("35600000000000A").ok);
  EXPECT_EQ(registry.IndexOfName("Delta"), 0u);
  EXPECT_EQ(registry.IndexOfName("Beta"), 2u);
  EXPECT_EQ(registry.ImeiOfName("Gamma"), "35600000000000G");
}

// A table an older program filled may hold a name twice: editing either
// record while keeping that name is still a duplicate, as a scan found it.
TEST_P(TrackerRegistryTest, ANameHeldTwiceInTheTableStaysADuplicate) {
  // Written with plain SQL, because Add would refuse the second Twin.
  for (const char* imei : {"356000000000001", "356000000000002"}) {
    database().Run(std::string("insert into users (name, imei) values ('Twin', '") + imei + "')");
  }
  TrackerRegistry registry(pool());
  registry.Load();
  for (size_t index : {0u, 1u}) {
    // Changes the icon and nothing else. While another record holds the same name the edit is
    // refused for either of the two, unlike a name held once, which its owner may keep.
    TrackerRecord same = registry.Snapshot()[index];
    same.icon = 4;
    EXPECT_FALSE(registry.Edit(same.imei, same).ok) << index;
  }
  EXPECT_EQ(registry.FindByName("Twin")->imei, "356000000000001") << "the first one wins";
}

// Entries are checked against the list and against those accepted earlier in the same import. Beta
// and the first Delta get in; the second Delta repeats a name and Eps repeats Delta's IMEI, which
// leaves 2 added. A clash skips one entry and does not stop the rest.
TEST_P(TrackerRegistryTest, AnImportAddsTheFreeTrackersInOneGo) {
  TrackerRegistry registry(pool());
  ASSERT_TRUE(registry.Add(Tracker("Alpha", "356000000000001")).ok);
  const std::vector<TrackerRecord> import = {
      Tracker("Beta", "356000000000002"),   Tracker("Alpha", "356000000000003"),  // name taken
      Tracker("Gamma", "356000000000001"),  // IMEI taken
      Tracker("Delta", "356000000000004"),  Tracker("Delta", "356000000000005"),  // repeated in the import
      Tracker("Eps", "356000000000004")};
  EXPECT_EQ(registry.AddMany(import), 2u);
  std::vector<std::string> names;
  for (const TrackerRecord& tracker : Reloaded()) names.push_back(tracker.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Delta"}));
  EXPECT_EQ(registry.FindByImei("356000000000004")->name, "Delta");

  // With the table gone the insert throws. The list may change only after the table has taken the
  // rows, or it would show a tracker that the next start does not know.
  database().Run("drop table users");
  EXPECT_THROW(registry.AddMany({Tracker("Zeta", "356000000000009")}), CGOdbcEx);
  EXPECT_FALSE(registry.FindByName("Zeta")) << "an import the table refused lists nothing";
}

TEST_P(TrackerRegistryTest, RemoveDeletesAnImeiStoredWithBlanks) {
  {
    // The rows go in through InsertUser, without a registry, and the block gives the connection
    // back before Load asks for one.
    PooledConnection connection = pool().Acquire();
    InsertUser(*connection, Tracker("Padded", "356000000000001 "));
    InsertUser(*connection, Tracker("Other", "356000000000002"));
  }
  TrackerRegistry registry(pool());
  registry.Load();
  ASSERT_EQ(registry.Snapshot()[0].imei, "356000000000001 ") << "read back unchanged";
  // The blank at the end is part of the key. Had either the load or the delete trimmed it, the row
  // could stay in the table after the list had dropped it.
  ASSERT_TRUE(registry.Remove("356000000000001 ").ok);
  EXPECT_EQ(registry.Size(), 1u);
  const auto loaded = Reloaded();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].name, "Other");
}

// Names differ by letter case and IMEIs by a blank at the end; neither is smoothed over in a
// lookup.
TEST_P(TrackerRegistryTest, LookupsAreExactAndFirstMatch) {
  TrackerRegistry registry(pool());
  ASSERT_TRUE(registry.Add(Tracker("Alpha", "356000000000001")).ok);
  EXPECT_EQ(registry.ImeiOfName("Alpha"), "356000000000001");
  EXPECT_EQ(registry.ImeiOfName("alpha"), "");
  EXPECT_FALSE(registry.FindByImei("356000000000001 ").has_value());
  // Starts with leftover values because a miss has to clear all three outputs. A caller that
  // ignores the result then sees empty text and icon 0, not the previous tracker's data.
  std::string name = "stale", phone = "stale";
  int32_t icon = 5;
  EXPECT_FALSE(registry.NameOfImei("000", name, phone, icon));
  EXPECT_EQ(name, "");
  EXPECT_EQ(phone, "");
  EXPECT_EQ(icon, 0);
  EXPECT_TRUE(registry.NameOfImei("356000000000001", name, phone, icon));
  EXPECT_EQ(name, "Alpha");
  EXPECT_EQ(phone, "912345678");
  EXPECT_EQ(icon, 3);
}

// A failed Load must leave the list as it was, so the old entries cannot be cleared before the new
// rows have been read.
TEST_P(TrackerRegistryTest, LoadFailureKeepsTheList) {
  TrackerRegistry registry(pool());
  ASSERT_TRUE(registry.Add(Tracker("Alpha", "356000000000001")).ok);
  database().Run("drop table users");
  EXPECT_THROW(registry.Load(), CGOdbcEx);
  EXPECT_EQ(registry.Size(), 1u);
  EXPECT_THROW(registry.Add(Tracker("Beta", "356000000000002")), CGOdbcEx);
  EXPECT_EQ(registry.Size(), 1u) << "a tracker the table did not take is not listed";
}

// The test that follows belongs to this suite too: GoogleTest combines tests and instantiations
// when the run starts, so their order in the file does not matter.
NORVANE_ON_BOTH_BACKENDS(TrackerRegistryTest);

// Shows that the registry does not hold the lock its lookups need while it waits for the database.
// If it did, a slow save would stall the intake of reports.
TEST_P(TrackerRegistryTest, ChangeWaitingOnALockedDatabaseDoesNotHoldUpLookups) {
  TrackerRegistry registry(pool());
  ASSERT_TRUE(registry.Add(Tracker("Alpha", "356000000000001")).ok);
  // Another session holds the table until it ends its transaction.
  OdbcConnection holder;
  holder.Connect(database().source().name, "", "");
  holder.BeginTransaction();
  // Both statements block writers and change no data. In SQLite an update takes the write lock
  // even when it sets a column to itself; in PostgreSQL exclusive mode still lets plain reads
  // through.
  holder.CreateStatement()->Execute(GetParam() == Backend::kSqlite
                                        ? "update users set name = name"
                                        : "lock table users in exclusive mode");
  std::atomic<bool> edited{false};
  std::thread editor([&] {
    TrackerRecord renamed = Tracker("Alpha2", "356000000000001");
    edited = registry.Edit("356000000000001", renamed).ok;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the edit is now waiting on the database
  // The intake's lookups go on meanwhile: each answers at once, not after the edit.
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(registry.FindByImei("356000000000001").has_value());
    // Writes to the record in memory while its edit is waiting, so updates by the intake are
    // covered as well as reads. The state set here is looked for again at the end.
    ASSERT_TRUE(registry.UpdateByImei("356000000000001", [](TrackerRecord& record) { record.link.state = LinkState::kReporting; }));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // Still false, so the lookups really ran during the wait and not after an edit that had already
  // finished.
  EXPECT_FALSE(edited.load());
  // Frees the table and lets the waiting edit go on. The join has to come before its result is
  // read.
  holder.Rollback();
  editor.join();
  EXPECT_TRUE(edited.load());
  EXPECT_EQ(registry.FindByImei("356000000000001")->name, "Alpha2");
  // The state was set after the edit had begun. It survives only if the edit takes the link from
  // the current record when it finishes, not from a copy made before the wait.
  EXPECT_EQ(registry.FindByImei("356000000000001")->link.state, LinkState::kReporting);
}

// Types 0 and 1 have texts of their own; everything else tried, including 7 and -1, gets the
// KV-310 ones, so an unknown number in the table still shows a model.
TEST(TrackerDisplayTest, ModelTextsAndIcons) {
  struct Case {
    int32_t type;
    const char* suffix;
    const char* model;
  } cases[] = {{0, "(KV-220-GPRS)", "VenTrix KV-220-GPRS"},
               {1, "(KV-220-SMS)", "VenTrix KV-220-SMS"},
               {2, "(KV-310)", "VenTrix KV-310"},
               {7, "(KV-310)", "VenTrix KV-310"},
               {-1, "(KV-310)", "VenTrix KV-310"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(TrackerTypeSuffix(c.type), c.suffix) << c.type;
    EXPECT_STREQ(TrackerModelName(c.type), c.model) << c.type;
  }
  EXPECT_STREQ(IconFile(0), "bus.png");
  EXPECT_STREQ(IconFile(9), "wheel_chair_accessible.png");
  // Icons run from 0 to 9. One past either end gives an empty name rather than a null pointer or a
  // read outside the range.
  EXPECT_STREQ(IconFile(10), "");
  EXPECT_STREQ(IconFile(-1), "");
  // The two blanks before the name are part of the expected text.
  EXPECT_EQ(DeleteTrackerQuestion("Alpha"), "Delete Tracker  Alpha");
}

}  // namespace
}  // namespace norvane::test
