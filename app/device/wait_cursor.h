#pragma once
// The wait cursor of a device dialogue that runs on the window thread: shown
// while the dialogue says it is busy, and never left behind when the owner
// goes in the middle of it.
//
// Thread contract: window thread only.

namespace norvane::app {

class WaitCursor {
 public:
  WaitCursor() = default;
  ~WaitCursor() { Show(false); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

  void Show(bool busy);

 private:
  bool shown_ = false;
};

}  // namespace norvane::app
