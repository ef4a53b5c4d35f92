#pragma once
// Ordered names of the per-connection user-data slots: the position of a name is
// its slot index. Names are added until Lock(), which gives the slot count.
//
// Thread contract: safe on any thread.
#include <mutex>
#include <string>
#include <vector>

namespace norvane::gprs {

class CNamedIndex {
 public:
  // Position of the new name; throws when locked or when the name exists.
  size_t Add(const std::string& name);
  size_t Lock();

 private:
  std::mutex lock_;
  std::vector<std::string> names_;
  bool locked_ = false;
};

}  // namespace norvane::gprs
