// The pseudo-terminal fixture itself: both directions carry bytes unchanged,
// and unplugging shows up on the terminal side as a hang-up.
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace norvane::test {
namespace {

using std::chrono::milliseconds;

TEST(PtyPair, CarriesRawBytesBothWaysThroughALink) {
  PtyPair pty;
  TempDir dir;
  pty.LinkAs(dir / "COM5");
  const int fd = ::open((dir / "COM5").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  const std::string sent = "at+cpin?\r\x1a\x00\xff";
  ASSERT_EQ(::write(fd, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  EXPECT_EQ(pty.ReadController(milliseconds(2000)), sent);  // no echo, no CR translation

  ASSERT_TRUE(pty.WriteController("\r\nOK\r\n"));
  char buffer[16] = {};
  pollfd pfd{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&pfd, 1, 2000), 1);
  EXPECT_EQ(::read(fd, buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "\r\nOK\r\n");
  ::close(fd);
}

TEST(PtyPair, UnplugHangsUpTheTerminalSide) {
  PtyPair pty;
  const int fd = ::open(pty.terminalPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  pty.Unplug();
  EXPECT_EQ(pty.controller(), -1);
  EXPECT_FALSE(pty.WriteController("x"));
  pollfd pfd{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&pfd, 1, 2000), 1);
  EXPECT_NE(pfd.revents & POLLHUP, 0);
  ::close(fd);
}

}  // namespace
}  // namespace norvane::test
