/*
 * Maps an index, a text or a number to one lock of a fixed array. The text and number forms reduce
 * their key modulo the lock count, so equal keys share a lock.
 */
#include "gprs/critical_section.h"

#include "gprs/gprs_exception.h"

namespace norvane::gprs {

CSharedCriticalSection::CSharedCriticalSection(uint32_t lockCount, uint32_t multiplier)
    : lockCount_(lockCount), multiplier_(multiplier), locks_(std::make_unique<CCriticalSection[]>(lockCount)) {}

CCriticalSection& CSharedCriticalSection::GetCriticalSection(uint32_t index) {
  if (index >= lockCount_) throw CException("CSharedCriticalSection::GetCriticalSection()", "Key too large");
  return locks_[index];
}

CCriticalSection& CSharedCriticalSection::GetCriticalSection(std::string_view key) {
  uint32_t hash = 0;
  // The hash wraps modulo 2^32. With the default settings "AB" gives 65 * 37 + 66 = 2471, and 2471
  // % 47 picks lock 27.
  for (char c : key) hash = hash * multiplier_ + static_cast<unsigned char>(c);
  return GetCriticalSection(hash % lockCount_);
}

CCriticalSection& CSharedCriticalSection::GetCriticalSectionForNumber(uint64_t key) {
  return GetCriticalSection(static_cast<uint32_t>(key % lockCount_));
}

}  // namespace norvane::gprs
