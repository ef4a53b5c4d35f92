#pragma once
// Loopback ports for a test's own server and its clients.
#include <cstdint>

namespace norvane::test {

// A loopback port nobody listens on now (the kernel's pick for port 0).
uint16_t FreeLoopbackPort();

// A blocking client socket connected to `port` on 127.0.0.1, or -1.
int ConnectLoopback(uint16_t port);

}  // namespace norvane::test
