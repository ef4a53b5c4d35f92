// Two norvane-server nodes on one PostgreSQL database behind HAProxy, as a
// site that outgrew one server runs them: the trackers spread over both, a
// node killed mid-run hands its trackers to the other through the balancer,
// table links follows within seconds and never trusts the dead node's rows,
// nothing acknowledged is lost, and a command reaches a tracker through
// whichever node holds it, now or when it next comes back.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "store/connection_pool.h"
#include "store/link_table.h"
#include "tests/gprs/eventually.h"
#include "tests/gprs/fake_tracker.h"
#include "tests/server_faults/fault_checks.h"
#include "tests/support/load_balancer.h"
#include "tests/support/program_run.h"
#include "tests/support/server_process.h"
#include "tests/support/temp_dir.h"

namespace norvane::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNodeA = "node-a";
constexpr const char* kNodeB = "node-b";

// Appends to the arguments that the deployment supplies, so the two nodes run with the same
// settings and differ only in name.
ServerOptions NodeOptions(const Deployment& deployment, const std::string& node) {
  ServerOptions options = deployment.Server();
  options.arguments.insert(options.arguments.end(), {"--node", node});
  return options;
}

// Live links by node name.
std::map<std::string, size_t> TrackersByNode(const Deployment& deployment) {
  // Each call opens its own pool and reads the table as of this moment, so a caller that polls
  // gets a fresh picture every time. A node without live links has no entry in the result, rather
  // than a zero.
  ConnectionPool pool(deployment.data().source());
  std::map<std::string, size_t> byNode;
  for (const LinkRow& link : LinkTable(pool).Live(std::time(nullptr))) ++byNode[link.node];
  return byNode;
}

// Returns an empty string when no live link carries this IMEI; callers poll until the result is
// non-empty.
std::string NodeOf(const Deployment& deployment, const std::string& imei) {
  ConnectionPool pool(deployment.data().source());
  for (const LinkRow& link : LinkTable(pool).Live(std::time(nullptr))) {
    if (link.imei == imei) return link.node;
  }
  return "";
}

std::string Describe(const std::map<std::string, size_t>& byNode) {
  std::string text;
  for (const auto& [node, count] : byNode) text += node + ": " + std::to_string(count) + " ";
  return text;
}

// Skipping in SetUp() keeps the test body from running at all, so the tests below, and those of
// the derived fixture, can take a usable PostgreSQL for granted.
class TwoNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = BackendSkipReason(Backend::kPostgres)) GTEST_SKIP() << *reason;
  }
};

TEST_F(TwoNodesTest, ANodeKilledMidRunHandsItsTrackersToTheOtherAndLosesNothingAcknowledged) {
  const Deployment deployment(Backend::kPostgres);
  ServerProcess nodeA(NORVANE_SERVER_PATH, NodeOptions(deployment, kNodeA));
  ServerProcess nodeB(NORVANE_SERVER_PATH, NodeOptions(deployment, kNodeB));
  ASSERT_TRUE(nodeA.started()) << nodeA.Stderr();
  ASSERT_TRUE(nodeB.started()) << nodeB.Stderr();
  // The balancer is given the ports the nodes listen on, so both must be up before it is built.
  const LoadBalancer balancer({nodeA.port(), nodeB.port()});
  ASSERT_TRUE(balancer.started()) << balancer.Describe();

  ReportingFleet fleet(balancer.port(), deployment.trackers());
  std::map<std::string, size_t> byNode;
  EXPECT_TRUE(Eventually([&] {
    // Kept outside the lambda so that a failure message shows the last sample taken. Indexing with
    // [] may add a zero entry, which does no harm because the next round replaces the whole map.
    byNode = TrackersByNode(deployment);
    return byNode[kNodeA] > 0 && byNode[kNodeB] > 0 && byNode[kNodeA] + byNode[kNodeB] == kTrackers;
  }, 30s)) << "the balancer spreads the trackers over both nodes: " << Describe(byNode);
  // The kill must land in the middle of real traffic: five times kTrackers further
  // acknowledgements, an average of five per tracker, have to arrive first.
  ASSERT_TRUE(fleet.WaitForMoreAcknowledged(kTrackers * 5, 60s));

  nodeA.Kill();
  const size_t beforeTakeOver = fleet.Acknowledged();
  EXPECT_TRUE(Eventually([&] {
    byNode = TrackersByNode(deployment);
    // The size is tested before the lookup, because [] on a missing name would itself add an
    // entry. A size of 1 also proves that no row of the killed node still counts as live, even if
    // node-b already shows every tracker.
    return byNode.size() == 1 && byNode[kNodeB] == kTrackers;
  }, 60s)) << "every tracker shows on the surviving node: " << Describe(byNode) << LogExcerpt(nodeB.Stderr());
  EXPECT_TRUE(fleet.WaitForMoreAcknowledged(kTrackers * 5, 60s)) << "the trackers go on through the other node";
  // The fleet stops before the storage check, so the list of what was sent is final when it is
  // compared with the database.
  const std::vector<Transmission> sent = fleet.Stop();
  EXPECT_GT(beforeTakeOver, 0u);

  // The killed node's journal held what it had answered: it drains on restart.
  ExpectAcknowledgedStoredOnce(nodeA, deployment, sent);
  EXPECT_EQ(nodeB.StopWithin(kStopBound), 0) << LogExcerpt(nodeB.Stderr());
  // This can hold only after node-b has stopped, as until then its links to the trackers may still
  // be listed as live.
  EXPECT_TRUE(TrackersByNode(deployment).empty()) << "a node that stops cleanly takes its links with it";
}

TEST_F(TwoNodesTest, ANodeNameIsRefusedWhileItsNodeRuns) {
  const Deployment deployment(Backend::kPostgres, 1);
  ServerProcess first(NORVANE_SERVER_PATH, NodeOptions(deployment, kNodeA));
  ASSERT_TRUE(first.started()) << first.Stderr();
  ServerProcess second(NORVANE_SERVER_PATH, NodeOptions(deployment, kNodeA));
  EXPECT_FALSE(second.started());
  EXPECT_NE(second.Stderr().find("a node named 'node-a' is already running"), std::string::npos) << second.Stderr();
  EXPECT_NE(second.Stderr().find("--node NAME"), std::string::npos) << "it says what to do";

  // The second process was refused only because of the name, so after the kill the same options
  // must be enough to start it.
  first.Kill();
  EXPECT_TRUE(second.Restart()) << "a crashed node's name is free again on its host at once\n" << second.Stderr();
}

class CommandAcrossNodesTest : public TwoNodesTest {
 protected:
  // Puts the program path in front of the arguments and passes them on as a vector, so commands
  // holding "$" or "!" need no quoting.
  ProgramResult Cli(const std::vector<std::string>& args) {
    std::vector<std::string> full = {NORVANE_CLI_PATH};
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram(full);
  }
};

TEST_F(CommandAcrossNodesTest, GoesOutThroughTheNodeThatHoldsTheTrackerNowOrWhenItComesBack) {
  const Deployment deployment(Backend::kPostgres, 1);  // "fault-0", a KV-220 answered "$OK!"
  const std::string imei = deployment.trackers().front().imei;
  const std::string name = "fault-0";
  const std::string ack = "$OK!";
  TempDir config;
  // Set before SaveSettings(), which writes below this folder; the test then leaves the settings
  // of the account that runs it alone.
  const ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string());
  Settings settings;
  settings.databaseDsn = deployment.data().source().name;
  ASSERT_TRUE(SaveSettings(settings));

  // Asked before either node starts, as the message is expected only while the database has no
  // node.
  EXPECT_NE(Cli({"nodes"}).output.find("No Norvane node uses this database"), std::string::npos);
  ServerProcess nodeA(NORVANE_SERVER_PATH, NodeOptions(deployment, kNodeA));
  ServerProcess nodeB(NORVANE_SERVER_PATH, NodeOptions(deployment, kNodeB));
  ASSERT_TRUE(nodeA.started() && nodeB.started()) << nodeA.Stderr() << nodeB.Stderr();
  const std::string nodes = Cli({"nodes", "--csv"}).output;
  // The leading newline ties the match to the start of a row, so the name cannot be found in the
  // middle of another field.
  EXPECT_NE(nodes.find("\nnode-a,server,"), std::string::npos) << nodes;
  EXPECT_NE(nodes.find("\nnode-b,server,"), std::string::npos) << nodes;
  const LoadBalancer balancer({nodeA.port(), nodeB.port()});
  ASSERT_TRUE(balancer.started()) << balancer.Describe();
  // Builds a report that differs only in its second field: the test sends kind 1 as an ordinary
  // report and kind 3 to ask for a waiting command.
  const auto report = [&](int kind) {
    return "$" + imei + "," + std::to_string(kind) + ",3,120108,073000,E12130.1234,N2502.5000,10.5,3.0,100,7,A!";
  };

  auto tracker = std::make_unique<FakeTracker>(balancer.port());
  tracker->Send(report(1));
  ASSERT_EQ(tracker->Receive(ack.size()), ack);
  std::string holder;
  // The assignment inside the condition keeps the very name that ended the wait. Polling is needed
  // because the acknowledgement may arrive before the link shows in the table.
  ASSERT_TRUE(Eventually([&] { return !(holder = NodeOf(deployment, imei)).empty(); }, 20s));

  const std::string now = "$1," + imei + ",60!";
  ASSERT_EQ(Cli({"commands", "send", name, now}).exitCode, 0);
  EXPECT_EQ(tracker->Receive(now.size(), 20000), now) << "sent at once by " << holder;

  // Its node dies with the tracker's connection; the command waits for the next node.
  (holder == kNodeA ? nodeA : nodeB).Kill();
  // Drops the old client too, so that the later connection is the only one speaking for this
  // tracker.
  tracker.reset();
  const std::string later = "$3," + imei + ",30!";
  const ProgramResult queued = Cli({"commands", "send", name, later});
  ASSERT_EQ(queued.exitCode, 0) << queued.output;
  // The first line of the output is the command's id. Without a newline find() gives npos, and
  // substr() then returns the whole output.
  const std::string id = queued.output.substr(0, queued.output.find('\n'));
  std::this_thread::sleep_for(2s);  // rounds of the surviving node's deliverer
  const std::string listed = Cli({"commands", "list", name, "--csv"}).output;
  // The newline before and the comma after make the id match whole: id 1 is not found inside 11 or
  // 12.
  const size_t row = listed.find("\n" + id + ",");
  ASSERT_NE(row, std::string::npos) << listed;
  // Cuts out this one row, so a ",queued," in another command's row cannot satisfy the check. The
  // search starts at row + 1 to step over the row's own leading newline: with newlines at 40 and
  // 75, the piece is 35 characters from 40.
  EXPECT_NE(listed.substr(row, listed.find('\n', row + 1) - row).find(",queued,"), std::string::npos)
      << "no node holds the tracker: the command stays queued\n" << listed;

  FakeTracker back(balancer.port());
  back.Send(report(3));  // polling for a command, through the surviving node
  // The order matters: the stored command comes first, then the acknowledgement of the report.
  // With a 15-digit IMEI that is 22 + 4 = 26 bytes to wait for.
  EXPECT_EQ(back.Receive(later.size() + ack.size(), 20000), later + ack);
}

}  // namespace
}  // namespace norvane::test
