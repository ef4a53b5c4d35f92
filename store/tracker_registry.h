#pragma once
// The registry of trackers: table users held in memory in table order.
//
// Changes reach the table first and the list only when the table took them,
// so the list and the table never disagree after a database failure; an edit
// (old row out, new row in) is one transaction.
//
// Thread contract: every member may be called from any thread. Changes take
// turns; lookups return copies, and the report intake changes a record's link
// fields in place through UpdateByImei, without waiting for a change's
// database work.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/connection_pool.h"
#include "store/tracker_record.h"

namespace norvane {

inline constexpr const char* kDuplicateTrackerText = "Duplicate IMEI or tracker name is not allowed.";
inline constexpr const char* kNoLongerRegisteredText = "The tracker is no longer registered; reload the list.";

// Result of add/edit/remove: ok, or the message to show.
struct RegistryOutcome {
  bool ok = true;
  std::string message;
};

// Where a lookup found a tracker, for a second change to the same tracker
// (same IMEI) soon after: the intake's answer to a report it looked up on
// arrival. It holds while the list keeps its order: appends keep it, any
// other change sends the next call back to the lookup.
struct TrackerSlot {
  uint64_t listGeneration = 0;
  size_t index = 0;
  bool found = false;
};

// "Delete Tracker  <name>" (two blanks), the question asked before a delete.
std::string DeleteTrackerQuestion(const std::string& name);

class TrackerRegistry {
 public:
  explicit TrackerRegistry(ConnectionPool& pool);

  // Replaces the list with the rows of users, in fetched order, with colours by
  // position. Throws CGOdbcEx (the list is left as it was).
  void Load();

  // Follows changes another program (or this one) made to table users since
  // the last load: the list keeps its order and each tracker its link state,
  // live track and colour; removed trackers go, new ones are appended (with
  // the first colour, as after Add). False, cheaply, when nothing changed.
  // A tracker whose IMEI was changed elsewhere counts as removed and new.
  // Throws CGOdbcEx (the list is left as it was).
  bool ReloadIfChanged();

  // Appends `tracker` (its stored fields) unless its name or IMEI is taken.
  // Costs the same in a registry of 100 as of 100,000 trackers.
  RegistryOutcome Add(const TrackerRecord& tracker);
  // An import: appends those whose name and IMEI are free (also among
  // themselves) in one transaction; returns how many. Throws CGOdbcEx (none
  // is added then).
  size_t AddMany(const std::vector<TrackerRecord>& trackers);
  // Changes go to the tracker listed with `imei`, exactly as listed: the list
  // may change under a caller's feet when another program changes the table,
  // so a position could name another tracker by then. Refused with
  // kNoLongerRegisteredText when no listed tracker has that IMEI any more.
  //
  // Replaces the stored fields of that tracker (the record itself is skipped
  // by the duplicate check). Run-time fields and colours are kept.
  RegistryOutcome Edit(const std::string& imei, const TrackerRecord& changed);
  // Deletes that tracker from the table (IMEI trimmed) and the list.
  RegistryOutcome Remove(const std::string& imei);

  std::vector<TrackerRecord> Snapshot() const;
  // The registered rows alone, in list order: cheap to take often, since it
  // leaves out the links and live tracks.
  std::vector<TrackerRow> Rows() const;
  size_t Size() const;
  std::optional<TrackerRecord> FindByImei(const std::string& imei) const;
  std::optional<TrackerRecord> FindByName(const std::string& name) const;
  std::optional<size_t> IndexOfName(const std::string& name) const;
  // IMEI of the first tracker with that name, or empty.
  std::string ImeiOfName(const std::string& name) const;
  // True with the three values, or false with empty texts and icon 0.
  bool NameOfImei(const std::string& imei, std::string& name, std::string& phone, int32_t& icon) const;
  // Runs `change` on the first record with that IMEI under the lock; false when none.
  // A template, not a std::function: the intake calls it for every report, and
  // a capturing std::function allocates each time.
  template <typename Change>
  bool UpdateByImei(const std::string& imei, Change&& change) {
    TrackerSlot slot;
    return UpdateByImei(imei, slot, std::forward<Change>(change));
  }
  // The same, starting from `slot` and leaving there where the tracker was found.
  template <typename Change>
  bool UpdateByImei(const std::string& imei, TrackerSlot& slot, Change&& change) {
    std::lock_guard lock(mutex_);
    TrackerRecord* tracker = FindLocked(imei, slot);
    if (tracker) change(*tracker);
    return tracker != nullptr;
  }

  // The database the list comes from.
  ConnectionPool& pool() { return pool_; }

 private:
  bool IsDuplicate(const TrackerRecord& tracker, std::optional<size_t> skip) const;
  // After a change other than an append, under the lock.
  void Reindex();
  // Under the lock.
  void IndexAppended(size_t index);
  void Append(const TrackerRecord& tracker);
  TrackerRecord* FindLocked(const std::string& imei, TrackerSlot& slot);

  ConnectionPool& pool_;
  // The registry version (store/registry_version.h) the list was read at; under changeMutex_.
  int64_t loadedVersion_ = -1;
  // One change (load, add, edit, remove) at a time, held across its database
  // work, so that its checks still hold when its result reaches the list.
  std::mutex changeMutex_;
  // Guards the list; never held across database work: the intake looks
  // trackers up for every report, and a change may wait seconds on a locked
  // database.
  mutable std::mutex mutex_;
  std::vector<TrackerRecord> trackers_;
  // Counts the changes that moved or replaced records (TrackerSlot).
  uint64_t listGeneration_ = 1;
  // Every report looks its tracker up by IMEI; with thousands of
  // trackers a scan of the list would cost more than the rest of the intake.
  std::unordered_map<std::string, size_t> indexOfImei_;
  // Names are checked for every add: a scan made registering 100,000 trackers quadratic.
  std::unordered_map<std::string, size_t> indexOfName_;
};

}  // namespace norvane
