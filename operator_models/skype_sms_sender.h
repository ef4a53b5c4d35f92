#pragma once
// The command dialogs' SMS sender over the SMS link: every "?" command
// leaves through CSkype::SendSmsBySkype, which shows its own refusals.
//
// Thread contract: main window's thread only (like CSkype).
#include <string>

#include "operator_models/command_context.h"
#include "skype/skype_link.h"

namespace norvane::commands {

class SkypeSmsSender : public SmsSender {
 public:
  explicit SkypeSmsSender(CSkype& link) : link_(link) {}
  void SendSms(const std::string& number, const std::string& text) override { link_.SendSmsBySkype(number, text); }

 private:
  CSkype& link_;
};

}  // namespace norvane::commands
