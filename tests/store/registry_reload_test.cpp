// The tracker list follows table users while the program runs: what another
// program (norvane-cli, a desktop, another node, an SQL tool) adds, edits or
// removes reaches this registry without a restart, and the trackers it kept
// keep their place, link state and live track.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "store/cg_odbc_ex.h"
#include "store/odbc_connection.h"
#include "store/registry_watcher.h"
#include "store/tracker_registry.h"
#include "store/users_table.h"
#include "tests/store/backend_test.h"

namespace norvane::test {
namespace {

// Checks that a loaded TrackerRegistry takes over changes made to its database from outside. The
// registry called here plays the running program, while Elsewhere, a bare connection or direct SQL
// makes the changes. ReloadIfChanged rereads the list and returns true when there is something
// new, and the tests then look at order, lookups and the state kept in memory. The last test
// leaves the reloading to a RegistryWatcher, which reports through a callback.
TrackerRecord Tracker(const std::string& name, const std::string& imei) {
  TrackerRecord tracker;
  tracker.name = name;
  tracker.imei = imei;
  tracker.prefix = "+886";
  tracker.phone = "912345678";
  return tracker;
}

std::vector<std::string> Names(const TrackerRegistry& registry) {
  std::vector<std::string> names;
  for (const TrackerRecord& tracker : registry.Snapshot()) names.push_back(tracker.name);
  return names;
}

class RegistryReloadTest : public BackendTest {
 protected:
  // Another program's registry: its own connections to the same database.
  TrackerRegistry& Elsewhere() {
    // Built on the first call and then kept, so later calls in a test act as the same other
    // program with its list already loaded.
    if (!otherPool_) {
      otherPool_ = std::make_unique<ConnectionPool>(database().source());
      other_ = std::make_unique<TrackerRegistry>(*otherPool_);
      other_->Load();
    }
    return *other_;
  }

 private:
  // The registry is built from the pool, so it is declared second and destroyed first.
  std::unique_ptr<ConnectionPool> otherPool_;
  std::unique_ptr<TrackerRegistry> other_;
};

TEST_P(RegistryReloadTest, FollowsAddsEditsAndRemovalsMadeElsewhereKeepingLinkStates) {
  ASSERT_TRUE(Elsewhere().Add(Tracker("Alpha", "356000000000001")).ok);
  ASSERT_TRUE(Elsewhere().Add(Tracker("Beta", "356000000000002")).ok);
  TrackerRegistry here(pool());
  here.Load();
  EXPECT_FALSE(here.ReloadIfChanged()) << "nothing changed since the load";
  // Link state and track are set on this registry alone; after the reload they can only have been
  // carried over from the record it already held.
  ASSERT_TRUE(here.UpdateByImei("356000000000001", [](TrackerRecord& record) {
    record.link.state = LinkState::kReporting;
    record.link.connection = 7;
    record.track.reports.resize(3);
  }));

  ASSERT_TRUE(Elsewhere().Add(Tracker("Gamma", "356000000000003")).ok);
  // The IMEI stays and the name changes, so the edit must show up in Beta's place, between Alpha
  // and Gamma.
  TrackerRecord renamed = Tracker("Beta2", "356000000000002");
  ASSERT_TRUE(Elsewhere().Edit("356000000000002", renamed).ok);
  ASSERT_TRUE(here.ReloadIfChanged());
  EXPECT_EQ(Names(here), (std::vector<std::string>{"Alpha", "Beta2", "Gamma"}));
  const TrackerRecord alpha = *here.FindByImei("356000000000001");
  EXPECT_EQ(alpha.link.state, LinkState::kReporting);
  EXPECT_EQ(alpha.link.connection, 7u);
  EXPECT_EQ(alpha.track.reports.size(), 3u);
  EXPECT_TRUE(here.FindByName("Gamma").has_value()) << "the name index follows too";
  EXPECT_FALSE(here.FindByName("Beta").has_value());
  EXPECT_FALSE(here.ReloadIfChanged());

  ASSERT_TRUE(Elsewhere().Remove("356000000000001").ok);
  ASSERT_TRUE(here.ReloadIfChanged());
  EXPECT_EQ(Names(here), (std::vector<std::string>{"Beta2", "Gamma"}));
  EXPECT_FALSE(here.FindByImei("356000000000001").has_value()) << "a removed tracker is no longer answered";
}

TEST_P(RegistryReloadTest, SeesRowsWrittenWithoutTheRegistryAndWholeImports) {
  TrackerRegistry here(pool());
  here.Load();
  {
    OdbcConnection tool;  // an SQL tool, not a Norvane program
    tool.Connect(database().source().name, "", "");
    // Goes straight to the table, so no other registry object takes part in making the change
    // known.
    InsertUser(tool, Tracker("Written", "356000000000009"));
  }
  ASSERT_TRUE(here.ReloadIfChanged());
  EXPECT_TRUE(here.FindByImei("356000000000009").has_value());

  std::vector<TrackerRecord> import;
  for (int i = 0; i < 50; ++i) import.push_back(Tracker("Imported" + std::to_string(i), std::to_string(357000000000000LL + i)));
  ASSERT_EQ(Elsewhere().AddMany(import), 50u);
  ASSERT_TRUE(here.ReloadIfChanged());
  // The 50 imported trackers and the one written before, all taken in by a single reload.
  EXPECT_EQ(here.Size(), 51u);
  EXPECT_FALSE(here.ReloadIfChanged());
}

TEST_P(RegistryReloadTest, AFailedReloadKeepsTheListAndTriesAgain) {
  TrackerRegistry here(pool());
  ASSERT_TRUE(here.Add(Tracker("Alpha", "356000000000001")).ok);
  here.Load();
  // The new version number makes the next call try a reload, and the renamed table makes that
  // reload fail.
  database().Run("update store_settings set value = '1000' where name = 'registry_version'");
  database().Run("alter table users rename to users_away");
  EXPECT_THROW(here.ReloadIfChanged(), CGOdbcEx);
  EXPECT_EQ(Names(here), (std::vector<std::string>{"Alpha"}));
  database().Run("alter table users_away rename to users");
  // The version may count as seen only after the rows were read; otherwise the failed attempt
  // would hide the change and this call would return false.
  EXPECT_TRUE(here.ReloadIfChanged()) << "the change is still to be read";
}

// A window showed Alpha, Beta, Gamma; another program removed Alpha; the
// list followed. The change the window then makes names Beta by IMEI, so it
// reaches Beta and not whoever moved into Beta's row.
TEST_P(RegistryReloadTest, ChangesNameTheirTrackerSoAListThatMovedCannotRedirectThem) {
  for (const char* name : {"Alpha", "Beta", "Gamma"}) {
    // The IMEI ends in the first letter of the name, so Alpha gets 35600000000000A.
    ASSERT_TRUE(Elsewhere().Add(Tracker(name, std::string("35600000000000") + name[0])).ok);
  }
  TrackerRegistry here(pool());
  here.Load();
  ASSERT_TRUE(Elsewhere().Remove("35600000000000A").ok);
  ASSERT_TRUE(here.ReloadIfChanged());

  TrackerRecord beta = *here.FindByName("Beta");
  beta.icon = 5;
  ASSERT_TRUE(here.Edit("35600000000000B", beta).ok);
  EXPECT_EQ(here.FindByName("Beta")->icon, 5);
  EXPECT_EQ(here.FindByName("Gamma")->icon, 0);
  // The reload already dropped this tracker, so the removal is refused and no other tracker is
  // touched.
  const RegistryOutcome gone = here.Remove("35600000000000A");
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.message, kNoLongerRegisteredText);
  EXPECT_EQ(Names(here), (std::vector<std::string>{"Beta", "Gamma"}));
}

TEST_P(RegistryReloadTest, TheWatcherBringsATrackerAddedElsewhere) {
  TrackerRegistry here(pool());
  here.Load();
  // PostgreSQL announces the change: the watcher must not need its period there.
  const auto period = GetParam() == Backend::kPostgres ? std::chrono::milliseconds(std::chrono::hours(1))
                                                       : std::chrono::milliseconds(20);
  // What the callback uses is declared before the watcher and so outlives it. hold is declared
  // after it and releases the mutex first, so a late callback is not blocked while the watcher is
  // destroyed.
  std::mutex lock;
  std::condition_variable told;
  int changes = 0;
  RegistryWatcher watcher(here, [&] {
    std::lock_guard hold(lock);
    ++changes;
    told.notify_all();
  }, period);
  ASSERT_TRUE(Elsewhere().Add(Tracker("Alpha", "356000000000001")).ok);
  std::unique_lock hold(lock);
  // The predicate covers a callback that ran before the wait began. Ten seconds is far below the
  // hour, so on PostgreSQL the period cannot be what brought the change.
  ASSERT_TRUE(told.wait_for(hold, std::chrono::seconds(10), [&] { return changes > 0; }));
  EXPECT_TRUE(here.FindByImei("356000000000001").has_value());
}

NORVANE_ON_BOTH_BACKENDS(RegistryReloadTest);

}  // namespace
}  // namespace norvane::test
