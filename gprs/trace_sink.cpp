/*
 * Appends each trace text as one line to a file that is opened on first use and stays open until
 * the process exits.
 */
#include "gprs/trace_sink.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/inert_text.h"

namespace norvane::gprs {
namespace {

struct TraceFile {
  std::mutex lock;
  std::FILE* file = nullptr;

  TraceFile() {
    if (const char* path = std::getenv("NORVANE_TRACE"); path && *path) file = std::fopen(path, "a");
  }
  ~TraceFile() {
    if (file) std::fclose(file);
  }
};

TraceFile& Sink() {
  static TraceFile sink;
  return sink;
}

}  // namespace

bool TraceEnabled() { return Sink().file != nullptr; }

void TraceSink(std::string_view text) {
  TraceFile& sink = Sink();
  // Read without the lock: the pointer is set only in the constructor, which finishes before
  // Sink() returns to any thread.
  if (!sink.file) return;
  // Exception texts may quote tracker bytes; escaped, they stay on their one line.
  const std::string line = InertLogText(text);
  // Held across text, newline and flush, so lines from different threads cannot mix.
  std::lock_guard<std::mutex> hold(sink.lock);
  std::fwrite(line.data(), 1, line.size(), sink.file);
  std::fputc('\n', sink.file);
  std::fflush(sink.file);
}

}  // namespace norvane::gprs
