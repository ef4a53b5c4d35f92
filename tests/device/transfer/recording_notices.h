#pragma once
// Keeps every notice an operation gives, in order, for the test to look at.
#include <string>
#include <vector>

#include "device/transfer/transfer_notices.h"

namespace norvane::test {

class RecordingNotices : public transfer::TransferNotices {
 public:
  void Progress(const transfer::TransferProgress& progress, const std::string& statusText) override {
    percents.push_back(progress.Percent());
    progresses.push_back(progress);
    progressTexts.push_back(statusText);
  }
  void Status(const std::string& text) override { statuses.push_back(text); }
  void Message(const std::string& text) override { messages.push_back(text); }

  std::vector<int> percents;
  std::vector<transfer::TransferProgress> progresses;
  std::vector<std::string> progressTexts;
  std::vector<std::string> statuses;
  std::vector<std::string> messages;
};

}  // namespace norvane::test
