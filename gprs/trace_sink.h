#pragma once
// The one sink of every trace text of the GPRS service (callback names, error
// reports, texts built in catch handlers). It discards by default; with the
// environment variable NORVANE_TRACE=FILE set when the sink is first used, the
// texts are appended to FILE, one per line, made inert (InertLogText) first.
//
// Thread contract: TraceSink may be called from any thread at any time.
#include <string_view>

namespace norvane::gprs {

void TraceSink(std::string_view text);

// True when traces are written somewhere; callers skip building costly texts otherwise.
bool TraceEnabled();

}  // namespace norvane::gprs
