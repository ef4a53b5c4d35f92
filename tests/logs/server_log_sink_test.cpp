// norvane-server's stderr log is written in bulk by a thread of its own: lines
// from many threads must still come out whole, in each thread's order, inert,
// and every one of them by the time the log ends.
#include "server/log_sink.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace norvane::server {
namespace {

constexpr int kThreads = 4;
constexpr int kLinesEach = 3000;

TEST(ServerLogSinkTest, LinesFromManyThreadsComeOutWholeInOrderAndAllByTheEnd) {
  std::ostringstream out;
  {
    LogSink sink(out);
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      writers.emplace_back([&sink, t] {
        for (int n = 0; n < kLinesEach; ++n) {
          // Every so often a line that tries to start a line of its own.
          sink.Line("t" + std::to_string(t) + " line " + std::to_string(n) + (n % 500 == 0 ? "\n\x1B[2Jforged" : ""));
        }
      });
    }
    for (std::thread& writer : writers) writer.join();
  }
  const std::regex shape(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d t(\d) line (\d+)(\\n\\x1B\[2Jforged)?)");
  std::vector<int> next(kThreads, 0);
  std::istringstream lines(out.str());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
    const int thread = std::stoi(match[1]);
    EXPECT_EQ(std::stoi(match[2]), next[thread]++) << line;
  }
  EXPECT_EQ(count, kThreads * kLinesEach);
}

}  // namespace
}  // namespace norvane::server
