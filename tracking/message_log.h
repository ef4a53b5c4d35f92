#pragma once
// The message log: newest line on top, at most 201 lines (when it already holds
// more than 200, the line at position 200 goes before a new one is added).
//
// Thread contract: safe on any thread.
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inert_text.h"

namespace norvane {

class MessageLog {
 public:
  static constexpr size_t kTrimAboveLines = 200;

  // Returns the line as kept, for whoever else shows it.
  std::string Add(std::string_view line) {
    std::string inert = InertLogLine(line);  // shown in the desktop: tracker bytes stay inert
    std::lock_guard<std::mutex> hold(lock_);
    if (lines_.size() > kTrimAboveLines) lines_.erase(lines_.begin() + kTrimAboveLines);
    lines_.push_front(inert);
    return inert;
  }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return {lines_.begin(), lines_.end()};
  }

 private:
  mutable std::mutex lock_;
  std::deque<std::string> lines_;
};

}  // namespace norvane
