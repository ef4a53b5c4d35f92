#pragma once
// Writing a whole buffer to a file descriptor: write() may take only part of
// it, or be interrupted by a signal, and a short file would pass for a whole one.
//
// Thread contract: safe on any thread (as write() on that descriptor).
#include <string_view>

namespace norvane {

// Writes every byte of `bytes` to `fd`; false (errno set) when a write fails
// or makes no progress.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace norvane
