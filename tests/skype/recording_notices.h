#pragma once
// The link's notices as a test sees them: every status and message box, in order.
#include <string>
#include <vector>

#include "skype/skype_link.h"

namespace norvane::test {

class RecordingNotices : public SmsLinkNotices {
 public:
  void ShowSmsStatus(const std::string& text) override { statuses.push_back(text); }
  void ShowSmsMessageBox(const std::string& text) override { boxes.push_back(text); }
  std::vector<std::string> statuses;
  std::vector<std::string> boxes;
};

}  // namespace norvane::test
