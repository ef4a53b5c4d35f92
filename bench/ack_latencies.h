#pragma once
// The load generator's summary of how long answers took.
#include <algorithm>
#include <cstdio>
#include <vector>

namespace norvane::bench {

// "ack latency ms: p50 …, p99 …, max …"; sorts `milliseconds`.
inline void PrintAckLatency(std::vector<double>& milliseconds) {
  std::sort(milliseconds.begin(), milliseconds.end());
  auto percentile = [&](double p) {
    if (milliseconds.empty()) return 0.0;
    return milliseconds[std::min(milliseconds.size() - 1, static_cast<size_t>(p * static_cast<double>(milliseconds.size())))];
  };
  std::printf("ack latency ms: p50 %.2f, p99 %.2f, max %.2f\n", percentile(0.50), percentile(0.99),
              milliseconds.empty() ? 0.0 : milliseconds.back());
}

}  // namespace norvane::bench
