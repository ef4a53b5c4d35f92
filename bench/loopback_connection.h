#pragma once
// A tracker's TCP connection to the service on 127.0.0.1, for the load
// generator and the desktop bench.
//
// One source address has only the ephemeral port range (about 28,000 ports)
// towards one server port, so many connections come from several loopback
// source addresses, 127.0.0.2, 127.0.0.3, ...: the whole 127/8 is this machine.
#include <cstddef>
#include <cstdint>

namespace norvane::bench {

// Connections per source address, well inside the ephemeral port range.
inline constexpr size_t kConnectionsPerSource = 20000;

// How many source addresses `connections` connections are spread over.
size_t SourceCountFor(size_t connections);

// The source address (host order) of connection `index` of `sources`: 127.0.0.2 and on.
uint32_t LoopbackSource(size_t index, size_t sources);

// A connected socket with Nagle off (a report is one small write), or -1.
int ConnectLoopback(uint16_t port);

// The same from `source` (host order). Non-blocking: the connection may still
// be under way (EPOLLOUT tells when it is done; SO_ERROR whether it failed).
int ConnectLoopbackFrom(uint16_t port, uint32_t source, bool nonBlocking);

// Raises this process's descriptor limit to its hard limit. False, with the
// reason on stderr, when that is still too few for `connections`.
bool DescriptorsSuffice(size_t connections);

}  // namespace norvane::bench
