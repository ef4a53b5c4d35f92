#pragma once
// Delivers the stored commands (table commands) through the report intake and
// keeps their rows in step with what the trackers were sent. Once a period,
// and at once when woken:
//   1. writes how commands fared in the answers (sent, answered, expired);
//   2. expires the queued commands whose time to live is over;
//   3. hands every queued command it has not handed yet to the intake, which
//      sends it now or keeps it for the tracker's next report, by link state;
//      one that replaces a waiting command cancels that one;
//   4. takes back from the trackers the commands that are no longer queued
//      (cancelled from norvane-cli, expired, sent by another process).
// A command queued by any process therefore reaches the tracker through the
// process that holds its connection, and survives that process's restart.
//
// Thread contract: the first round runs in the constructor, the others on its
// own thread; Wake from any. The destructor stops and joins it. The intake
// and the table must outlive it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "store/command_table.h"
#include "tracking/command_events.h"
#include "tracking/report_intake.h"

namespace norvane {

class CommandDelivery {
 public:
  static constexpr std::chrono::milliseconds kPeriod{1000};

  CommandDelivery(CommandTable& table, ReportIntake& intake, CommandEvents& events,
                  std::chrono::milliseconds period = kPeriod);
  ~CommandDelivery();
  CommandDelivery(const CommandDelivery&) = delete;
  CommandDelivery& operator=(const CommandDelivery&) = delete;

  // A command was just queued: deliver it now rather than at the next period.
  void Wake();

 private:
  void Run();
  void Round();
  void RoundTellingProblems();
  void WriteEvents();
  void HandOver(const StoredCommand& command, int64_t now);
  // Tells a database problem once, not every period; and tells its end.
  void TellProblem(const std::string& problem);

  CommandTable& table_;
  ReportIntake& intake_;
  CommandEvents& events_;
  const std::chrono::milliseconds period_;
  // Handed to a tracker record and still queued: id -> IMEI.
  std::unordered_map<int64_t, std::string> waiting_;
  // Sent or cancelled here, until the table stops listing them as queued.
  std::unordered_set<int64_t> settled_;
  std::string problem_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace norvane
