#pragma once
// Saves the SMS default return number that the "Return phone number" dialog
// sent into the tracker registry (the users row is replaced by IMEI).
//
// Thread contract: main window's thread; the registry itself is thread-safe.
#include <string>

#include "operator_models/setup_dialog_model.h"
#include "store/tracker_registry.h"

namespace norvane::commands {

class RegistryReturnNumberSaver : public ReturnNumberRecordSaver {
 public:
  explicit RegistryReturnNumberSaver(TrackerRegistry& registry) : registry_(registry) {}

  // A tracker removed meanwhile is left alone; a refused edit's message is kept in lastMessage().
  void SaveReturnNumber(const std::string& imei, int enableDefault, const std::string& defaultNumber) override;
  const std::string& lastMessage() const { return lastMessage_; }

 private:
  TrackerRegistry& registry_;
  std::string lastMessage_;
};

}  // namespace norvane::commands
