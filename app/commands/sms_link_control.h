#pragma once
// The main window's SMS link: the link of the core (CSkype) created with the
// window, its status shown in the "Skype Status :" field and its refusals in
// message boxes, and the outcome of queued messages polled on a timer while
// any is pending (read from the gateway backend's own records, see
// skype/sms_outcome.h). The command dialogs send through it as their SmsSender.
//
// Thread contract: window thread only.
#include <functional>
#include <string>

#include <QObject>
#include <QTimer>

#include "operator_models/command_context.h"
#include "skype/skype_link.h"

namespace norvane::app {

class UserNotices;

// How often queued messages are looked for in the gateway's records (folders or tables).
inline constexpr int kSmsStatusPollMs = 2000;
inline constexpr const char* kSmsLinkCaption = "Norvane";

class SmsLinkControl : public QObject, public SmsLinkNotices, public commands::SmsSender {
  Q_OBJECT
 public:
  using StatusField = std::function<void(const QString& text)>;

  // `injectProgram` is the gateway's injector (a name looked up in PATH, or a path).
  SmsLinkControl(const std::string& smsdConfig, UserNotices& notices, StatusField status,
                 const std::string& injectProgram = kDefaultInjectProgram, QObject* parent = nullptr);

  // Creates the link, as the main window does when it is created.
  bool Create() { return link_.Create(); }
  // "AUTOSKYPE".
  void AutoStart() { link_.AutoStart(); }
  CSkype& link() { return link_; }
  bool polling() const { return poll_.isActive(); }

  void SendSms(const std::string& number, const std::string& text) override;
  void ShowSmsStatus(const std::string& text) override;
  void ShowSmsMessageBox(const std::string& text) override;

 private:
  void Poll();

  UserNotices& notices_;
  StatusField status_;
  CSkype link_;
  QTimer poll_;
};

}  // namespace norvane::app
