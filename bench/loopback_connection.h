#pragma once
// A tracker's TCP connection to the service on 127.0.0.1, for the load
// generator and the desktop bench.
#include <cstdint>

namespace norvane::bench {

// A connected socket with Nagle off (a report is one small write), or -1.
int ConnectLoopback(uint16_t port);

}  // namespace norvane::bench
