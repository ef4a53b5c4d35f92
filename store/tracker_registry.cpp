#include "store/tracker_registry.h"

#include <utility>

#include "store/users_table.h"

namespace norvane {
namespace {

// The stored fields of `from`, leaving the run-time and display fields of `to`.
void CopyStoredFields(const TrackerRecord& from, TrackerRecord& to) {
  to.imei = from.imei;
  to.name = from.name;
  to.prefix = from.prefix;
  to.phone = from.phone;
  to.icon = from.icon;
  to.enableDefault = from.enableDefault;
  to.defaultNumber = from.defaultNumber;
  to.trackerType = from.trackerType;
}

RegistryOutcome Refused(const char* message) { return {false, message}; }

}  // namespace

std::string DeleteTrackerQuestion(const std::string& name) { return "Delete Tracker  " + name; }

TrackerRegistry::TrackerRegistry(ConnectionPool& pool) : pool_(pool) {}

void TrackerRegistry::Load() {
  std::lock_guard change(changeMutex_);
  std::vector<TrackerRecord> loaded;
  {
    PooledConnection connection = pool_.Acquire();
    loaded = SelectAllUsers(*connection);
  }
  for (size_t i = 0; i < loaded.size(); ++i) {
    loaded[i].colour = TrackColour(i);
    loaded[i].dotImage = TrackDotImage(i);
  }
  std::lock_guard lock(mutex_);
  trackers_ = std::move(loaded);
  Reindex();
}

void TrackerRegistry::Reindex() {
  indexOfImei_.clear();
  for (size_t i = 0; i < trackers_.size(); ++i) indexOfImei_.emplace(trackers_[i].imei, i);  // the first one wins
}

TrackerRecord* TrackerRegistry::FindLocked(const std::string& imei) {
  const auto found = indexOfImei_.find(imei);
  return found == indexOfImei_.end() ? nullptr : &trackers_[found->second];
}

bool TrackerRegistry::IsDuplicate(const TrackerRecord& tracker, std::optional<size_t> skip) const {
  for (size_t i = 0; i < trackers_.size(); ++i) {
    if (skip && *skip == i) continue;
    if (trackers_[i].name == tracker.name || trackers_[i].imei == tracker.imei) return true;
  }
  return false;
}

RegistryOutcome TrackerRegistry::Add(const TrackerRecord& tracker) {
  std::lock_guard change(changeMutex_);
  {
    std::lock_guard lock(mutex_);
    if (IsDuplicate(tracker, std::nullopt)) return Refused(kDuplicateTrackerText);
  }
  {
    PooledConnection connection = pool_.Acquire();
    InsertUser(*connection, tracker);
  }
  TrackerRecord added;  // a new tracker keeps the first colour until the next Load
  CopyStoredFields(tracker, added);
  std::lock_guard lock(mutex_);
  trackers_.push_back(std::move(added));
  Reindex();
  return {};
}

RegistryOutcome TrackerRegistry::Edit(size_t index, const TrackerRecord& changed) {
  std::lock_guard change(changeMutex_);
  std::string storedImei;
  {
    std::lock_guard lock(mutex_);
    if (index >= trackers_.size()) return Refused(kNoLongerRegisteredText);
    if (IsDuplicate(changed, index)) return Refused(kDuplicateTrackerText);
    storedImei = trackers_[index].imei;
  }
  {
    // Old row out and new row in as one change: a failed insert keeps the old row.
    PooledConnection connection = pool_.Acquire();
    connection->BeginTransaction();
    DeleteUserByImei(*connection, storedImei);
    InsertUser(*connection, changed);
    connection->Commit();
  }
  std::lock_guard lock(mutex_);
  CopyStoredFields(changed, trackers_[index]);
  Reindex();
  return {};
}

RegistryOutcome TrackerRegistry::Remove(size_t index) {
  std::lock_guard change(changeMutex_);
  std::string storedImei;
  {
    std::lock_guard lock(mutex_);
    if (index >= trackers_.size()) return Refused(kNoLongerRegisteredText);
    storedImei = trackers_[index].imei;
  }
  {
    PooledConnection connection = pool_.Acquire();
    DeleteUserByImei(*connection, storedImei);
  }
  std::lock_guard lock(mutex_);
  trackers_.erase(trackers_.begin() + static_cast<std::ptrdiff_t>(index));
  Reindex();
  return {};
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
  for (const TrackerRecord& tracker : trackers_) {
    if (tracker.name == name) return tracker;
  }
  return std::nullopt;
}

std::optional<size_t> TrackerRegistry::IndexOfName(const std::string& name) const {
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < trackers_.size(); ++i) {
    if (trackers_[i].name == name) return i;
  }
  return std::nullopt;
}

std::string TrackerRegistry::ImeiOfName(const std::string& name) const {
  const std::optional<TrackerRecord> tracker = FindByName(name);
  return tracker ? tracker->imei : std::string();
}

bool TrackerRegistry::NameOfImei(const std::string& imei, std::string& name, std::string& phone,
                                 int32_t& icon) const {
  const std::optional<TrackerRecord> tracker = FindByImei(imei);
  name = tracker ? tracker->name : std::string();
  phone = tracker ? tracker->phone : std::string();
  icon = tracker ? tracker->icon : 0;
  return tracker.has_value();
}

bool TrackerRegistry::UpdateByImei(const std::string& imei, const std::function<void(TrackerRecord&)>& change) {
  std::lock_guard lock(mutex_);
  TrackerRecord* tracker = FindLocked(imei);
  if (tracker) change(*tracker);
  return tracker != nullptr;
}

}  // namespace norvane
