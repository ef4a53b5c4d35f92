#pragma once
// The reconnect storm: after a carrier outage or a server restart every
// tracker comes back within a few seconds and sends the reports it kept
// meanwhile, each after the answer to the one before, as trackers do. A
// tracker whose connection is refused or lost tries again a little later and
// sends an unanswered report again.
//
// Round 1 starts at once. Each later round starts when the server drops the
// connections held after the round before (it was killed or restarted): every
// tracker has its reports for the next round then. A round ends when every
// tracker's reports were answered; the time it took, the reconnects and the
// answer latency are printed.
#include <cstddef>
#include <cstdint>

#include "store/position_log.h"

namespace norvane::bench {

struct StormOptions {
  size_t trackers = 1000;
  double withinSeconds = 10;    // trackers come back spread evenly at random over this time
  long long reportsPerRound = 3;
  int rounds = 1;
  double deadlineSeconds = 600;  // gives up, failing, after this long in all
  size_t sources = 1;            // loopback source addresses the trackers connect from
  bool kv310 = false;            // KV-310 answers end with a line feed
};

// 0 when every round was answered in time, no answer was wrong and, with a
// log, every answered report was stored once.
int RunStorm(const StormOptions& options, uint16_t port, PositionLog* log);

}  // namespace norvane::bench
