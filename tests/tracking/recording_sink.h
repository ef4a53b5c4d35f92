/*
 * Each notification that is kept goes through Keep into a list of its kind, and the getters hand
 * out whole copies through Copy, both under one mutex. Geofence and low battery alarms share a
 * list, so their order of arrival survives. Nothing signals an arrival: a test has to poll the
 * getters. GPRS status, logon notices and the journal backlog are dropped.
 */
#pragma once
// An intake sink that keeps what reached it, for tests that check what a
// window would show; safe to read while other threads notify.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tracking/intake_sink.h"

namespace norvane::test {

class RecordingSink : public IntakeSink {
 public:
  struct Alarm {
    std::string kind;  // "geofence" or "low battery"
    PositionReport report;
    bool stored = false;
  };

  void OnMessageLogLine(const std::string& line) override { Keep(lines_, line); }
  void OnGprsStatus(const std::string&) override {}
  void OnTrackerStatus(const std::string& imei) override { Keep(trackerStatus_, imei); }
  void OnLogonNotice(const std::string&) override {}
  void OnReportStored(const PositionReport& report, bool, bool) override { Keep(reports_, report); }
  void OnGeofenceAlarm(const PositionReport& report, bool stored) override {
    Keep(alarms_, Alarm{"geofence", report, stored});
  }
  void OnLowBatteryAlarm(const PositionReport& report, bool stored) override {
    Keep(alarms_, Alarm{"low battery", report, stored});
  }
  void OnJournalBacklog(uint64_t, int64_t) override {}

  std::vector<PositionReport> Reports() const { return Copy(reports_); }
  std::vector<Alarm> Alarms() const { return Copy(alarms_); }
  std::vector<std::string> TrackerStatus() const { return Copy(trackerStatus_); }
  std::vector<std::string> Lines() const { return Copy(lines_); }

 private:
  template <typename Item>
  void Keep(std::vector<Item>& items, Item item) {
    std::lock_guard hold(lock_);
    items.push_back(std::move(item));
  }
  // Returns a copy because a reference would be read after the lock is released, while another
  // thread's push may move the items.
  template <typename Item>
  std::vector<Item> Copy(const std::vector<Item>& items) const {
    std::lock_guard hold(lock_);
    return items;
  }

  // Mutable so that the const getters can lock it.
  mutable std::mutex lock_;
  std::vector<PositionReport> reports_;
  std::vector<Alarm> alarms_;
  std::vector<std::string> trackerStatus_;
  std::vector<std::string> lines_;
};

}  // namespace norvane::test
