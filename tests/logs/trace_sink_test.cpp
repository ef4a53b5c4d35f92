// The GPRS trace file (NORVANE_TRACE) gets tracker bytes only as inert text.
#include "gprs/trace_sink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace norvane::test {
namespace {

TEST(TraceSinkTest, WritesEachTextAsOneInertLine) {
  TempDir dir;
  // Read when the sink is first used: this must be the process's first trace.
  ScopedEnv trace("NORVANE_TRACE", (dir / "trace.log").string());
  ASSERT_TRUE(gprs::TraceEnabled());
  gprs::TraceSink("OnError - $x\x1B[2J\r\n2026-01-01 00:00:00 forged\xFF");
  gprs::TraceSink("OnShutdownComplete");

  std::ifstream in(dir / "trace.log", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "OnError - $x\\x1B[2J\\r\\n2026-01-01 00:00:00 forged\\xFF\nOnShutdownComplete\n");
}

}  // namespace
}  // namespace norvane::test
