#pragma once
// A KV-310's application answering the model check before its loader takes
// over, for the simulated loaders of the firmware tests.
#include <cstddef>
#include <string>

#include "tests/support/pty_pair.h"

namespace norvane::test {

inline constexpr const char* kKv310VersionReply = "\r\nKV-310 V2.08 (2026/11/02)\r\n";

// Answers every model query in `seen` past `answered` (moved past them) on `pty`.
void AnswerModelQueries(const std::string& seen, size_t& answered, PtyPair& pty);

}  // namespace norvane::test
