#pragma once
// Keeps the window thread's events running while a device dialogue waits for
// a reply or pauses, so the dialogs stay responsive without a worker thread:
// the core's serial waits call this pump.
//
// Thread contract: window thread only.
namespace norvane::app {

// How long one pump call may spend handling events.
inline constexpr int kPumpSliceMs = 10;

// Runs pending events; false once the application is shutting down, which
// ends the waiting dialogue.
bool PumpUiEvents();

}  // namespace norvane::app
