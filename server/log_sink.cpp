#include "server/log_sink.h"

#include <ctime>

#include "platform/inert_text.h"
#include "platform/named_thread.h"
#include "tracking/journal_drainer.h"

namespace norvane::server {

namespace {
// Held lines are written at once past this size, without waiting for the period.
constexpr size_t kFlushBytes = 64 * 1024;
}  // namespace

LogSink::LogSink(std::ostream& out) : out_(out), flusher_(NamedThread("nv-log", [this] { RunFlusher(); })) {}

LogSink::~LogSink() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  stop_.notify_all();
  flusher_.join();
  std::unique_lock<std::mutex> hold(lock_);
  FlushHeld(hold);
}

void LogSink::Line(const std::string& text) {
  // Lines carry tracker bytes: inert, they can neither forge a line nor drive the terminal.
  Write(InertLogLine(text));
}

void LogSink::Write(std::string_view inertLine) {
  const std::time_t now = std::time(nullptr);
  std::unique_lock<std::mutex> hold(lock_);
  if (now != stampSecond_) {
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    stamp_ = stamp;
    stampSecond_ = now;
  }
  held_.append(stamp_).append(1, ' ').append(inertLine).append(1, '\n');
  if (held_.size() >= kFlushBytes) FlushHeld(hold);
}

void LogSink::FlushHeld(std::unique_lock<std::mutex>& hold) {
  if (held_.empty()) return;
  std::string lines;
  lines.swap(held_);
  // Taken before the line lock is let go, so that flushes keep their order;
  // the write itself goes outside it: a slow stderr must not stop intake.
  {
    std::lock_guard<std::mutex> writing(writeLock_);
    hold.unlock();
    out_.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    out_.flush();
  }
  hold.lock();
}

void LogSink::RunFlusher() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stop_.wait_for(hold, kFlushPeriod, [this] { return stopping_; })) FlushHeld(hold);
}

void LogSink::OnJournalBacklog(uint64_t reports, int64_t oldestReceiveTime) {
  constexpr std::chrono::seconds kRepeat{10};
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> hold(backlogLock_);
    if (reports == 0) {
      if (!backlogShown_) return;
      backlogShown_ = false;
    } else {
      if (backlogShown_ && now - backlogToldAt_ < kRepeat) return;
      backlogShown_ = true;
      backlogToldAt_ = now;
    }
  }
  if (reports == 0) Line("Journal backlog cleared: every answered report is in the database");
  else Line("Journal backlog: " + JournalBacklogText(reports, oldestReceiveTime, std::time(nullptr)));
}

void LogSink::OnGeofenceAlarm(const PositionReport& report, bool stored) {
  Line("Geofence Alarm  Tracker: " + report.trackerName + "  Date: " + report.gpsDate + ":" + report.gpsTime +
       "  Coordinate: " + report.latitude + ":" + report.longitude + (stored ? "" : std::string("  ") + kNotStoredMark));
}

void LogSink::OnLowBatteryAlarm(const PositionReport& report, bool stored) {
  Line("Low Battery Alarm  Tracker: " + report.trackerName + "  Time: " + report.gpsDate + " : " + report.gpsTime +
       "  Coordinate: " + report.latitude + " : " + report.longitude + (stored ? "" : std::string("  ") + kNotStoredMark));
}

}  // namespace norvane::server
