/*
 * Hands out consecutive numbers for distinct names until Lock freezes the set and returns its
 * size; one mutex covers both steps.
 */
#include "gprs/named_index.h"

#include <algorithm>

#include "gprs/gprs_exception.h"

namespace norvane::gprs {

size_t CNamedIndex::Add(const std::string& name) {
  std::lock_guard<std::mutex> hold(lock_);
  if (locked_) throw CException("CNamedIndex::Add()", "Can not add new named index. Indices are locked");
  if (std::find(names_.begin(), names_.end(), name) != names_.end())
    throw CException("CNamedIndex::Add()", "Named index \"" + name + "\" already exists");
  names_.push_back(name);
  // Names are not removed, so an index stays valid: the third name added gets 2.
  return names_.size() - 1;
}

size_t CNamedIndex::Lock() {
  std::lock_guard<std::mutex> hold(lock_);
  locked_ = true;
  return names_.size();
}

}  // namespace norvane::gprs
