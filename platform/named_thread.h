#pragma once
// Threads that carry a name, as `top -H`, `ps -L`, perf and gdb show it
// (/proc/<pid>/task/<tid>/comm): a busy service is read by its threads, and
// unnamed they all show as the program.
//
// Thread contract: safe on any thread.
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace norvane {

// The system keeps 15 bytes of a name; a longer one is cut.
inline constexpr size_t kThreadNameBytes = 15;

// Names the calling thread.
void NameThisThread(std::string_view name);

// A std::thread that names itself before it runs `body`.
template <typename Body>
std::thread NamedThread(std::string_view name, Body&& body) {
  return std::thread([name = std::string(name), body = std::forward<Body>(body)]() mutable {
    NameThisThread(name);
    body();
  });
}

}  // namespace norvane
