#pragma once
// Outcomes from the files backend's folders: the gateway moves a message file
// from the outbox to the sent or the error folder, or deletes it when no sent
// folder is set. Sent and failed are told apart only when failures have a
// folder of their own; otherwise a message that left the outbox is kDone.
//
// Thread contract: see sms_outcome.h.
#include "skype/sms_outcome.h"

namespace norvane {

class FilesOutcomeSource : public SmsOutcomeSource {
 public:
  explicit FilesOutcomeSource(SmsdFolders folders);
  SmsOutcome OutcomeOf(const std::string& writtenId) override;
  std::string LastError() const override { return {}; }

 private:
  SmsdFolders folders_;
  bool errorsApart_;
  bool sentKept_;
};

}  // namespace norvane
