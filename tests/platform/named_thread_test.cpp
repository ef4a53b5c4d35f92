// Thread names as the system shows them (/proc/self/task/<tid>/comm).
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/named_thread.h"

namespace norvane {
namespace {

std::string ShownName(long tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

TEST(NamedThread, RunsItsBodyUnderTheNameTheSystemShows) {
  struct Case {
    std::string asked;
    std::string shown;
  };
  const Case cases[] = {
      {"nv-io", "nv-io"},
      {"fifteen-letters", "fifteen-letters"},
      {"sixteen-letters!", "sixteen-letters"},  // the system keeps 15 bytes
  };
  for (const Case& c : cases) {
    std::string shown;
    NamedThread(c.asked, [&] { shown = ShownName(::syscall(SYS_gettid)); }).join();
    EXPECT_EQ(shown, c.shown) << c.asked;
  }
}

}  // namespace
}  // namespace norvane
