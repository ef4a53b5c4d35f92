#include "tracking/command_delivery.h"
#include "platform/named_thread.h"

#include <ctime>
#include <exception>
#include <vector>

namespace norvane {

CommandDelivery::CommandDelivery(CommandTable& table, ReportIntake& intake, CommandEvents& events,
                                 std::chrono::milliseconds period)
    : table_(table), intake_(intake), events_(events), period_(period) {
  // The first round before any report can come: a tracker that reports as soon
  // as the service listens finds the commands that waited for it.
  RoundTellingProblems();
  thread_ = NamedThread("nv-commands", [this] { Run(); });
}

void CommandDelivery::RoundTellingProblems() {
  try {
    Round();
    TellProblem({});
  } catch (const std::exception& error) {
    TellProblem(error.what());
  }
}

CommandDelivery::~CommandDelivery() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void CommandDelivery::Wake() {
  {
    std::lock_guard hold(lock_);
    woken_ = true;
  }
  wake_.notify_all();
}

void CommandDelivery::Run() {
  std::unique_lock hold(lock_);
  while (!stopping_) {
    // The condition is checked before sleeping, so a Wake that came during a round starts the next
    // one at once.
    wake_.wait_for(hold, period_, [this] { return stopping_ || woken_; });
    if (stopping_) break;
    woken_ = false;
    // Released for the round, so that Wake and the destructor need not wait for the database.
    hold.unlock();
    RoundTellingProblems();
    hold.lock();
  }
  hold.unlock();
  // What the last answers did is written even when the service stops now.
  try {
    WriteEvents();
  } catch (const std::exception& error) {
    TellProblem(error.what());
  }
}

void CommandDelivery::WriteEvents() {
  const std::vector<CommandEvent> events = events_.Take();
  for (size_t i = 0; i < events.size(); ++i) {
    const CommandEvent& event = events[i];
    const CommandState from = event.state == CommandState::kAnswered ? CommandState::kSent : CommandState::kQueued;
    try {
      table_.Move(event.id, from, event.state, event.at);
    } catch (...) {
      // Kept for the next round: a row must not stay queued after it went out.
      for (size_t rest = i; rest < events.size(); ++rest) events_.Post(events[rest]);
      // Ends the round before the queued rows are read. If the second of three events fails, the
      // second and third are posted again and the first is not.
      throw;
    }
    // Forgotten before Round compares waiting_ with the table; otherwise a command that was sent
    // would be taken back as if cancelled.
    waiting_.erase(event.id);
  }
}

void CommandDelivery::Round() {
  WriteEvents();
  const int64_t now = std::time(nullptr);
  // Expiry comes before the read, so an overdue command is missing from the list and the loop
  // below takes it back from its tracker.
  table_.ExpireDue(now);
  const std::vector<StoredCommand> queued = table_.Queued();
  std::unordered_set<int64_t> queuedIds;
  for (const StoredCommand& command : queued) queuedIds.insert(command.id);
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (queuedIds.count(it->first) == 0) {
      intake_.DropCommand(it->second, it->first);
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = settled_.begin(); it != settled_.end();) it = queuedIds.count(*it) ? std::next(it) : settled_.erase(it);
  for (const StoredCommand& command : queued) {
    if (waiting_.count(command.id) == 0 && settled_.count(command.id) == 0) HandOver(command, now);
  }
}

void CommandDelivery::HandOver(const StoredCommand& command, int64_t now) {
  const CommandOutcome outcome =
      intake_.SendGprsCommand(command.imei, command.text, command.kind, {command.id, command.expires});
  // A tracker this process does not know (yet): asked again next period.
  if (!outcome.known) return;
  if (outcome.replaced != 0) {
    table_.Move(outcome.replaced, CommandState::kQueued, CommandState::kCancelled, now);
    waiting_.erase(outcome.replaced);
    // Round's list was read before this move and may still hold the replaced id further on;
    // without this entry it would be handed over again.
    settled_.insert(outcome.replaced);
  }
  if (outcome.sentNow) {
    table_.Move(command.id, CommandState::kQueued, CommandState::kSent, now);
    settled_.insert(command.id);
  } else {
    waiting_[command.id] = command.imei;
  }
}

void CommandDelivery::TellProblem(const std::string& problem) {
  if (problem == problem_) return;
  if (!problem.empty()) {
    intake_.TellLine("Stored commands cannot be delivered now; they wait in the database: " + problem);
  } else {
    intake_.TellLine("Stored commands are delivered again");
  }
  problem_ = problem;
}

}  // namespace norvane
