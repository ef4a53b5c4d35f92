// Nodes sharing one database, on both databases: a name is held by one live
// process at a time, a dead holder's name and links are free again, and a
// tracker's link row follows its newest report whichever node writes last.
#include "store/node_table.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "store/command_table.h"
#include "store/link_table.h"
#include "store/pg_notification_listener.h"
#include "tests/store/backend_test.h"

namespace norvane::test {
namespace {

// Drives NodeTable and LinkTable through claims, heartbeats, link writes and releases, with each
// time passed in as an offset from one fixed moment, so a holder goes stale without any waiting. A
// node's row decides whether its links count: Live leaves out links whose node is stale or
// released. The last test covers the announcement of a queued command, which only PostgreSQL
// delivers.
constexpr int64_t kNow = 1'800'000'000;
constexpr int64_t kLivePid = 1;  // init: a process that is always there

// Forks a child that exits at once and then reaps it. Without the waitpid the child would stay a
// zombie and its pid would still look alive. The child leaves with _exit so that it runs none of
// the test program's exit handlers.
int64_t PidOfAProcessThatIsGone() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// The one heartbeat argument fills both time fields of the row. The host defaults to this machine,
// where a holder's pid can be checked.
NodeRow Server(const std::string& name, int64_t pid, int64_t heartbeat, const std::string& host = ThisHostName()) {
  return {name, kServerRole, host, pid, heartbeat, heartbeat};
}

std::vector<std::string> Names(const std::vector<NodeRow>& nodes) {
  std::vector<std::string> names;
  for (const NodeRow& node : nodes) names.push_back(node.name);
  return names;
}

// Joins tracker and node, as in "1@b", so one comparison checks which links are live, who holds
// them and their order.
std::vector<std::string> Holders(const std::vector<LinkRow>& links) {
  std::vector<std::string> holders;
  for (const LinkRow& link : links) holders.push_back(link.imei + "@" + link.node);
  return holders;
}

class NodeTableTest : public BackendTest {};

TEST_P(NodeTableTest, ANameIsHeldByOneLiveProcessAtATime) {
  NodeTable nodes(pool());
  ASSERT_TRUE(nodes.Claim(Server("a", kLivePid, kNow)));
  struct Case {
    const char* why;
    NodeRow claim;
    bool wins;
  };
  // The order matters, as all cases claim the same row. The holder's heartbeat is kNow: at exactly
  // kNodeStaleSeconds later it still holds, one second more and it loses. The third claim wins
  // only if the two refused ones left that heartbeat alone.
  const Case cases[] = {
      {"a live holder elsewhere keeps its name", Server("a", 4242, kNow + 1, "other-host"), false},
      {"a live holder here keeps its name", Server("a", 4243, kNow + kNodeStaleSeconds), false},
      {"a holder silent for longer than the stale time loses it", Server("a", 4244, kNow + kNodeStaleSeconds + 1, "other-host"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(nodes.Claim(c.claim), c.wins);
  }
  const std::optional<NodeRow> holder = nodes.Find("a");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, 4244);
  EXPECT_EQ(holder->host, "other-host");
  EXPECT_TRUE(nodes.Claim(Server("b", kLivePid, kNow))) << "another name is free";
  // The heartbeat of a is now kNow + kNodeStaleSeconds + 1 and that of b is kNow, so one second
  // past the limit only b drops out.
  EXPECT_EQ(Names(nodes.Live(kNow + kNodeStaleSeconds)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Names(nodes.Live(kNow + kNodeStaleSeconds + 1)), std::vector<std::string>{"a"});
}

TEST_P(NodeTableTest, ACrashedHolderOnThisHostFreesItsNameAtOnceAndItsLinksGo) {
  NodeTable nodes(pool());
  LinkTable links(pool());
  const int64_t gone = PidOfAProcessThatIsGone();
  ASSERT_TRUE(nodes.Claim(Server("a", gone, kNow)));
  links.Write({{"358899001234567", "a", kNow, kNow}});

  // Only one second has passed, so the claim is won because the pid is gone and not because the
  // heartbeat is stale.
  ASSERT_TRUE(nodes.Claim(Server("a", kLivePid, kNow + 1))) << "a restart after a crash need not wait";
  EXPECT_TRUE(links.Live(kNow + 1).empty()) << "the links the crashed process held are not trusted";
  EXPECT_FALSE(nodes.Beat("a", gone, kNow + 2)) << "the old holder's heartbeat no longer counts";
  EXPECT_TRUE(nodes.Beat("a", kLivePid, kNow + 2));
  nodes.Release("a", kLivePid);
  EXPECT_FALSE(nodes.Find("a"));
}

TEST_P(NodeTableTest, ALinkFollowsTheNewestReportAndDiesWithItsNode) {
  NodeTable nodes(pool());
  LinkTable links(pool());
  ASSERT_TRUE(nodes.Claim(Server("a", kLivePid, kNow)));
  ASSERT_TRUE(nodes.Claim(Server("b", kLivePid, kNow)));
  links.Write({{"1", "a", kNow, kNow + 1}, {"2", "a", kNow, kNow + 1}, {"3", "a", kNow, kNow + 1}});
  links.Write({{"1", "b", kNow + 2, kNow + 2}});
  links.Write({{"1", "a", kNow, kNow + 1}});  // a late write of the node the tracker left
  links.Remove("a", {"1", "2"});               // its closes: "1" was taken over by b
  // Tracker 1 stays with b, whose row is newer than the late write; 2 was still a's and is
  // removed; 3 was not in the list of closes.
  EXPECT_EQ(Holders(links.Live(kNow + 2)), (std::vector<std::string>{"1@b", "3@a"}));

  // Only b beats here, so a's heartbeat stays at kNow, five seconds past the limit.
  ASSERT_TRUE(nodes.Beat("b", kLivePid, kNow + kNodeStaleSeconds + 5));
  EXPECT_EQ(Holders(links.Live(kNow + kNodeStaleSeconds + 5)), std::vector<std::string>{"1@b"})
      << "a's heartbeat is stale: its rows are not trusted";
  // The one row removed is 3@a, which Live already left out but which was still in the table.
  EXPECT_EQ(links.RemoveOfDeadNodes(kNow + kNodeStaleSeconds + 5), 1u);
  links.Write({{"3", "b", kNow + 20, kNow + 20}});
  EXPECT_EQ(Holders(links.Live(kNow + 20)), (std::vector<std::string>{"1@b", "3@b"}));
  nodes.Release("b", kLivePid);
  EXPECT_TRUE(links.Live(kNow + 20).empty());
}

TEST_P(NodeTableTest, AWriteOfManyLinksKeepsEveryTrackerTextAsSentAndTheNewestOfARepeat) {
  NodeTable nodes(pool());
  LinkTable links(pool());
  ASSERT_TRUE(nodes.Claim(Server("a", kLivePid, kNow)));
  // Texts that PostgreSQL's array form would otherwise read as structure.
  const std::vector<std::string> oddImeis = {"a,b", "{x}", "\"quoted\"", "back\\slash", "NULL", " spaced ", ""};
  std::vector<LinkRow> rows;
  for (const std::string& imei : oddImeis) rows.push_back({imei, "a", kNow, kNow + 1});
  for (int i = 0; i < 3000; ++i) rows.push_back({"35" + std::to_string(1000000 + i), "a", kNow, kNow + 1});
  rows.push_back({"a,b", "a", kNow, kNow + 5});  // the same tracker again, newer
  rows.push_back({"{x}", "a", kNow, kNow});      // and older
  links.Write(rows);

  std::vector<LinkRow> live = links.Live(kNow + 5);
  ASSERT_EQ(live.size(), oddImeis.size() + 3000);
  for (const std::string& imei : oddImeis) {
    SCOPED_TRACE("imei '" + imei + "'");
    const auto found = std::find_if(live.begin(), live.end(), [&](const LinkRow& link) { return link.imei == imei; });
    ASSERT_NE(found, live.end());
    EXPECT_EQ(found->lastReport, imei == "a,b" ? kNow + 5 : kNow + 1);
  }

  links.Remove("a", oddImeis);
  live = links.Live(kNow + 5);
  EXPECT_EQ(live.size(), 3000u) << "exactly the trackers named went, each matched as a whole text";
  EXPECT_EQ(live.front().imei, "351000000");
}

TEST_P(NodeTableTest, AQueuedCommandIsAnnouncedToListenersOnPostgreSql) {
  // These are declared before the listener because its callback refers to them: locals go in
  // reverse order, so the listener is destroyed first.
  std::mutex lock;
  std::condition_variable heard;
  std::vector<std::string> channels;
  auto listener = ListenIfPostgreSql(pool(), {kCommandsChannel}, [&](const std::string& channel, const std::string&) {
    std::lock_guard hold(lock);
    channels.push_back(channel);
    heard.notify_all();
  });
  if (GetParam() == Backend::kSqlite) {
    EXPECT_FALSE(listener) << "SQLite has no notifications: its readers poll";
    return;
  }
  ASSERT_TRUE(listener);
  // Searches all the channels heard so far, so an announcement that came before the wait still
  // counts. Gives up after 20 seconds.
  const auto heardOf = [&](const std::string& channel) {
    std::unique_lock hold(lock);
    return heard.wait_for(hold, std::chrono::seconds(20), [&] {
      return std::find(channels.begin(), channels.end(), channel) != channels.end();
    });
  };
  // The empty channel name must arrive before the command is added: PostgreSQL does not keep a
  // notification for a session that is not yet listening.
  ASSERT_TRUE(heardOf("")) << "the listener says when it starts to hear";
  CommandTable(pool()).Add("358899001234567", "$0,358899001234567!", 0, "cli", 60, kNow);
  EXPECT_TRUE(heardOf(kCommandsChannel));
}

NORVANE_ON_BOTH_BACKENDS(NodeTableTest);

}  // namespace
}  // namespace norvane::test
