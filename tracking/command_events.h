#pragma once
// How stored commands fared in the trackers' answers (sent, answered,
// expired), handed from the intake's threads to the command deliverer, which
// writes them to table commands off the answering path: a report is never
// answered later because a command's row is being updated.
//
// Thread contract: Post from any thread, Take from the deliverer's.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "store/command_table.h"

namespace norvane {

struct CommandEvent {
  int64_t id = 0;
  CommandState state = CommandState::kSent;
  int64_t at = 0;  // seconds since the epoch
};

class CommandEvents {
 public:
  void Post(const CommandEvent& event) {
    std::lock_guard hold(lock_);
    events_.push_back(event);
  }
  std::vector<CommandEvent> Take() {
    std::lock_guard hold(lock_);
    return std::exchange(events_, {});
  }

 private:
  std::mutex lock_;
  std::vector<CommandEvent> events_;
};

}  // namespace norvane
