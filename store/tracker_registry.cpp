/*
 * Keeps the registered trackers in memory beside table users, with one index by IMEI and one by
 * name. Add, AddMany, Edit and Remove hold changeMutex_ throughout: they check the list under
 * mutex_, release that for the database work, and take it again to update the list. Where both
 * locks are needed, changeMutex_ comes first. Lookups take mutex_ alone and return copies. Changes
 * made by another program arrive through ReloadIfChanged, which compares the stored registry
 * version with the one last read.
 */
#include "store/tracker_registry.h"

#include <unordered_set>
#include <utility>

#include "store/registry_version.h"
#include "store/users_table.h"

namespace norvane {
namespace {

// The stored fields of `from`, leaving the run-time and display fields of `to`.
void CopyStoredFields(const TrackerRecord& from, TrackerRecord& to) { static_cast<TrackerRow&>(to) = from; }

RegistryOutcome Refused(const char* message) { return {false, message}; }

}  // namespace

std::string DeleteTrackerQuestion(const std::string& name) { return "Delete Tracker  " + name; }

TrackerRegistry::TrackerRegistry(ConnectionPool& pool) : pool_(pool) {}

void TrackerRegistry::Load() {
  std::lock_guard change(changeMutex_);
  std::vector<TrackerRecord> loaded;
  {
    PooledConnection connection = pool_.Acquire();
    // Read first: a change that lands meanwhile is then seen by the next reload.
    loadedVersion_ = ReadRegistryVersion(*connection);
    loaded = SelectAllUsers(*connection);
  }
  for (size_t i = 0; i < loaded.size(); ++i) {
    loaded[i].track.colour = TrackColour(i);
    loaded[i].track.dotImage = TrackDotImage(i);
  }
  std::lock_guard lock(mutex_);
  // Whole records are replaced, so the links and live tracks held until now are gone;
  // ReloadIfChanged is the call that carries them over.
  trackers_ = std::move(loaded);
  Reindex();
}

// Merges by IMEI, in the order of the list and not of the table: a list A, B, C with stored rows
// B, D, A becomes A, B, D.
bool TrackerRegistry::ReloadIfChanged() {
  std::lock_guard change(changeMutex_);
  std::vector<TrackerRecord> stored;
  int64_t version = 0;
  {
    PooledConnection connection = pool_.Acquire();
    version = ReadRegistryVersion(*connection);
    if (version == loadedVersion_) return false;
    stored = SelectAllUsers(*connection);
  }
  // Stored rows by IMEI, each taken once: a table from an older program may hold an IMEI twice.
  std::unordered_map<std::string, std::vector<size_t>> rowsOfImei;
  // Filled from the last row backwards, so that back() is the earliest row not yet taken: rows 1
  // and 4 with one IMEI are kept as {4, 1}, and the first listed tracker gets row 1.
  for (size_t i = stored.size(); i-- > 0;) rowsOfImei[stored[i].imei].push_back(i);
  std::vector<bool> kept(stored.size());
  // Taken before the records are moved and held to the end, so the intake never finds a
  // half-merged list, and link changes it made during the database read are carried over.
  std::lock_guard lock(mutex_);
  std::vector<TrackerRecord> merged;
  merged.reserve(stored.size());
  for (TrackerRecord& tracker : trackers_) {
    const auto rows = rowsOfImei.find(tracker.imei);
    // No stored row is left for this tracker, so it drops out of the list.
    if (rows == rowsOfImei.end() || rows->second.empty()) continue;
    const size_t row = rows->second.back();
    rows->second.pop_back();
    kept[row] = true;
    CopyStoredFields(stored[row], tracker);
    merged.push_back(std::move(tracker));
  }
  // What no listed tracker claimed is new, and is appended in table order.
  for (size_t row = 0; row < stored.size(); ++row) {
    if (kept[row]) continue;
    TrackerRecord added;
    CopyStoredFields(stored[row], added);
    merged.push_back(std::move(added));
  }
  trackers_ = std::move(merged);
  Reindex();
  // Set last: if the read above throws, the old version stays and the next call tries again.
  loadedVersion_ = version;
  return true;
}

// Raising the generation makes every TrackerSlot handed out so far miss, since its index may now
// name another record.
void TrackerRegistry::Reindex() {
  ++listGeneration_;
  indexOfImei_.clear();
  indexOfName_.clear();
  for (size_t i = 0; i < trackers_.size(); ++i) IndexAppended(i);
}

void TrackerRegistry::IndexAppended(size_t index) {
  // emplace keeps an existing entry: the first record with a key wins, as a scan would find it.
  indexOfImei_.emplace(trackers_[index].imei, index);
  indexOfName_.emplace(trackers_[index].name, index);
}

// Call with mutex_ held, and use the pointer only while it is. A current slot is believed without
// comparing `imei`, so a slot must not be reused for another tracker. When nothing is found, the
// slot stays as it was.
TrackerRecord* TrackerRegistry::FindLocked(const std::string& imei, TrackerSlot& slot) {
  if (slot.found && slot.listGeneration == listGeneration_) return &trackers_[slot.index];
  const auto found = indexOfImei_.find(imei);
  if (found == indexOfImei_.end()) return nullptr;
  slot = {listGeneration_, found->second, true};
  return &trackers_[found->second];
}

// Call with mutex_ held. The index knows just the first holder of a key, so an edit of that holder
// needs the scan: with a name at 2 and 5 and `skip` 2, the scan starts at 3 and finds 5. Nothing
// before the first holder can match.
bool TrackerRegistry::IsDuplicate(const TrackerRecord& tracker, std::optional<size_t> skip) const {
  const auto heldElsewhere = [&](const std::unordered_map<std::string, size_t>& index, const std::string& key,
                                 std::string TrackerRecord::*field) {
    const auto found = index.find(key);
    if (found == index.end()) return false;
    if (!skip || found->second != *skip) return true;
    // The skipped record holds the key first; a registry from an older program may hold it twice.
    for (size_t i = found->second + 1; i < trackers_.size(); ++i) {
      if (trackers_[i].*field == key) return true;
    }
    return false;
  };
  return heldElsewhere(indexOfName_, tracker.name, &TrackerRecord::name) ||
         heldElsewhere(indexOfImei_, tracker.imei, &TrackerRecord::imei);
}

RegistryOutcome TrackerRegistry::Add(const TrackerRecord& tracker) {
  std::lock_guard change(changeMutex_);
  {
    std::lock_guard lock(mutex_);
    if (IsDuplicate(tracker, std::nullopt)) return Refused(kDuplicateTrackerText);
  }
  {
    // mutex_ is free here, yet the duplicate check still holds, because other changes wait for
    // changeMutex_. If the insert throws, the list is untouched.
    PooledConnection connection = pool_.Acquire();
    InsertUser(*connection, tracker);
  }
  std::lock_guard lock(mutex_);
  Append(tracker);
  return {};
}

size_t TrackerRegistry::AddMany(const std::vector<TrackerRecord>& trackers) {
  std::lock_guard change(changeMutex_);
  // Points into `trackers`, which has to stay unchanged until the appends at the end.
  std::vector<const TrackerRecord*> fresh;
  {
    std::lock_guard lock(mutex_);
    std::unordered_set<std::string> names, imeis;  // also a repeat within `trackers`
    for (const TrackerRecord& tracker : trackers) {
      if (IsDuplicate(tracker, std::nullopt) || !names.insert(tracker.name).second ||
          !imeis.insert(tracker.imei).second) {
        continue;
      }
      fresh.push_back(&tracker);
    }
  }
  // Nothing to add, so no connection is taken.
  if (fresh.empty()) return 0;
  {
    PooledConnection connection = pool_.Acquire();
    connection->BeginTransaction();
    for (const TrackerRecord* tracker : fresh) InsertUser(*connection, *tracker);
    connection->Commit();
  }
  std::lock_guard lock(mutex_);
  for (const TrackerRecord* tracker : fresh) Append(*tracker);
  return fresh.size();
}

// Call with mutex_ held. The generation stays, because existing records keep their index and slots
// remain good.
void TrackerRegistry::Append(const TrackerRecord& tracker) {
  TrackerRecord added;  // a new tracker keeps the first colour until the next Load
  CopyStoredFields(tracker, added);
  trackers_.push_back(std::move(added));
  IndexAppended(trackers_.size() - 1);
}

RegistryOutcome TrackerRegistry::Edit(const std::string& imei, const TrackerRecord& changed) {
  std::lock_guard change(changeMutex_);
  size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    const auto found = indexOfImei_.find(imei);
    if (found == indexOfImei_.end()) return Refused(kNoLongerRegisteredText);
    index = found->second;
    if (IsDuplicate(changed, index)) return Refused(kDuplicateTrackerText);
  }
  {
    // Old row out and new row in as one change: a failed insert keeps the old row.
    PooledConnection connection = pool_.Acquire();
    connection->BeginTransaction();
    // The delete has to come first: with the IMEI unchanged, it would otherwise take the new row
    // as well.
    DeleteUserByImei(*connection, imei);
    InsertUser(*connection, changed);
    connection->Commit();
  }
  std::lock_guard lock(mutex_);
  // The index found earlier still fits: moving records needs changeMutex_, held since then.
  TrackerRecord& tracker = trackers_[index];
  // Under another IMEI it is another tracker's link: its connection, its
  // waiting command (which names the old IMEI) and its track are not this one's.
  if (changed.imei != tracker.imei) {
    tracker.link = {};
    tracker.track.reports.clear();
  }
  CopyStoredFields(changed, tracker);
  Reindex();
  return {};
}

RegistryOutcome TrackerRegistry::Remove(const std::string& imei) {
  std::lock_guard change(changeMutex_);
  size_t index = 0;
  {
    std::lock_guard lock(mutex_);
    const auto found = indexOfImei_.find(imei);
    if (found == indexOfImei_.end()) return Refused(kNoLongerRegisteredText);
    index = found->second;
  }
  {
    PooledConnection connection = pool_.Acquire();
    DeleteUserByImei(*connection, imei);
  }
  std::lock_guard lock(mutex_);
  // Later trackers move down by one, so both indexes have to be rebuilt.
  trackers_.erase(trackers_.begin() + static_cast<std::ptrdiff_t>(index));
  Reindex();
  return {};
}

std::vector<TrackerRow> TrackerRegistry::Rows() const {
  std::lock_guard lock(mutex_);
  // Each record is sliced to its TrackerRow base, so no reports are copied.
  return {trackers_.begin(), trackers_.end()};
}

std::vector<TrackerRecord> TrackerRegistry::Snapshot() const {
  std::lock_guard lock(mutex_);
  return trackers_;
}

size_t TrackerRegistry::Size() const {
  std::lock_guard lock(mutex_);
  return trackers_.size();
}

std::optional<TrackerRecord> TrackerRegistry::FindByImei(const std::string& imei) const {
  std::lock_guard lock(mutex_);
  const auto found = indexOfImei_.find(imei);
  if (found == indexOfImei_.end()) return std::nullopt;
  return trackers_[found->second];
}

std::optional<TrackerRecord> TrackerRegistry::FindByName(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto found = indexOfName_.find(name);
  if (found == indexOfName_.end()) return std::nullopt;
  return trackers_[found->second];
}

// The position can be out of date as soon as the lock is released; a later change should name the
// tracker by IMEI.
std::optional<size_t> TrackerRegistry::IndexOfName(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto found = indexOfName_.find(name);
  if (found == indexOfName_.end()) return std::nullopt;
  return found->second;
}

std::string TrackerRegistry::ImeiOfName(const std::string& name) const {
  const std::optional<TrackerRecord> tracker = FindByName(name);
  return tracker ? tracker->imei : std::string();
}

// Takes the lock inside FindByImei, so it must not be called with mutex_ held. The outputs are
// overwritten even when nothing is found.
bool TrackerRegistry::NameOfImei(const std::string& imei, std::string& name, std::string& phone,
                                 int32_t& icon) const {
  const std::optional<TrackerRecord> tracker = FindByImei(imei);
  name = tracker ? tracker->name : std::string();
  phone = tracker ? tracker->phone : std::string();
  icon = tracker ? tracker->icon : 0;
  return tracker.has_value();
}

}  // namespace norvane
