// norvane-server's threads carry names, so that an operator reading `top -H`
// or a profile of a busy server sees which part of the service works.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/gprs/fake_tracker.h"
#include "tests/support/server_process.h"

namespace norvane::test {
namespace {

TEST(ServerThreadNames, EachPartOfAServingServerRunsOnThreadsOfItsName) {
  ServerProcess server(NORVANE_SERVER_PATH);
  ASSERT_TRUE(server.started()) << server.Stderr();
  FakeTracker tracker(server.port());  // the poller starts with the first connection
  ASSERT_TRUE(tracker.connected());
  tracker.Send("$thread names\r\n");
  ASSERT_TRUE(server.WaitForStderr("$thread names")) << server.Stderr();

  const std::vector<std::string> names = server.ThreadNames();
  for (const char* part : {"nv-accept", "nv-poller", "nv-io", "nv-dispatch", "nv-business", "nv-journal",
                           "nv-drainer", "nv-log", "nv-retention", "nv-commands"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), part), names.end()) << part;
  }
  // Only the main thread goes by the program's name.
  EXPECT_EQ(std::count(names.begin(), names.end(), "norvane-server"), 1);
  tracker.Close();
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace norvane::test
