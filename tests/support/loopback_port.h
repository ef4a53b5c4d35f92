#pragma once
// A loopback port for a test's own server.
#include <cstdint>

namespace norvane::test {

// A loopback port nobody listens on now (the kernel's pick for port 0).
uint16_t FreeLoopbackPort();

}  // namespace norvane::test
