#pragma once
// The headless server's user interface: every notice of report intake becomes
// one line on a stream (stderr), prefixed with the local time. Texts are made
// inert (InertLogLine) first: a tracker's bytes never start a line of their own.
//
// Lines are written in bulk, at the latest kFlushPeriod after they were made:
// one write per line was a tenth of the server's CPU at full load. A crash
// (kill -9) may lose the last lines of that period; a stop writes them all.
//
// Thread contract: safe on any thread; lines never interleave.
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "tracking/intake_sink.h"

namespace norvane::server {

class LogSink : public IntakeSink {
 public:
  static constexpr std::chrono::milliseconds kFlushPeriod{100};

  explicit LogSink(std::ostream& out);
  ~LogSink() override;  // writes what is held
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  void Line(const std::string& text);

  void OnMessageLogLine(const std::string& line) override { Write(line); }  // inert already
  void OnGprsStatus(const std::string&) override {}  // the same text reaches the message log
  void OnTrackerStatus(const std::string&) override {}
  void OnLogonNotice(const std::string& text) override { Line(text); }
  void OnReportStored(const PositionReport&, bool, bool) override {}
  void OnGeofenceAlarm(const PositionReport& report, bool stored) override;
  void OnLowBatteryAlarm(const PositionReport& report, bool stored) override;
  // Told when a backlog starts, every 10 s while it lasts, and when it is cleared.
  void OnJournalBacklog(uint64_t reports, int64_t oldestReceiveTime) override;

 private:
  void Write(std::string_view inertLine);
  void FlushHeld(std::unique_lock<std::mutex>& hold);  // hold is on lock_
  void RunFlusher();

  std::mutex lock_;
  std::mutex writeLock_;  // taken after lock_, never before
  std::ostream& out_;
  std::string held_;
  std::time_t stampSecond_ = -1;
  std::string stamp_;  // the local time of stampSecond_, made once a second
  std::condition_variable stop_;
  bool stopping_ = false;
  std::mutex backlogLock_;
  bool backlogShown_ = false;
  std::chrono::steady_clock::time_point backlogToldAt_{};
  std::thread flusher_;  // last: it uses the rest
};

}  // namespace norvane::server
