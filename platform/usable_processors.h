#pragma once
// How many processors this process may run on: its affinity mask, which a
// service manager's CPU affinity, a cpuset or taskset narrows. The machine's
// count (std::thread::hardware_concurrency) ignores all of them, so pools
// sized by it start threads that can only wait for each other.
//
// Thread contract: safe on any thread.

namespace norvane {

// At least 1.
unsigned UsableProcessorCount();

}  // namespace norvane
