#include "gprs/trace_sink.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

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
  if (!sink.file) return;
  std::lock_guard<std::mutex> hold(sink.lock);
  std::fwrite(text.data(), 1, text.size(), sink.file);
  std::fputc('\n', sink.file);
  std::fflush(sink.file);
}

}  // namespace norvane::gprs
