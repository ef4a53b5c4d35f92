#pragma once
// The SMS link: sends command texts as SMS through the local SMS gateway
// (Gammu SMSD) with its injector program, and reports how each message fares.
//
// The operations keep the shape of the desktop link they replace: create the
// link (is the gateway installed?), start it automatically, send an SMS after
// checking that the gateway is usable, and status events later. Their texts
// keep the operator's wording ("Skype is not installed, ...").
//
// The text reaches the injector on its standard input, never on its command
// line (readable by every local user; a "?7" command holds the GPRS password).
// The length is always passed to the injector: without it a text longer than
// one SMS (a full "GPRS Setting" command can be) is cut at 160 characters.
//
// Status events come from the gateway's files backend: the injector's exit
// code says whether the message is queued in the outbox (status "Sending..."),
// and PollStatus() later finds it moved to the sent folder ("Sent") or the
// error folder (a message box). Watching the folders needs no daemon of ours
// and sees exactly what the gateway decided; the exit code alone could only
// tell that the message was queued.
//
// Thread contract: main window's thread only; notices are given on the calling thread.
#include <filesystem>
#include <string>
#include <vector>

namespace norvane {

inline constexpr const char* kSkypeNotInstalledMessage = "Skype is not installed, please install Skype first.";
inline constexpr const char* kSkypeNoPrivilegeMessage = "No privilege , please check Skype setup.";
inline constexpr const char* kSkypeNotLogonMessage = "Skype is not logon";
inline constexpr const char* kSmsIncorrectNumberMessage = "Incorrect phone number";
inline constexpr const char* kDefaultInjectProgram = "gammu-smsd-inject";
// The injector only writes a file; it is killed if it hangs longer than this.
inline constexpr int kInjectTimeoutMs = 15000;

// What the link shows: the status field of the SMS bar, and message boxes.
class SmsLinkNotices {
 public:
  virtual ~SmsLinkNotices() = default;
  virtual void ShowSmsStatus(const std::string& text) = 0;
  virtual void ShowSmsMessageBox(const std::string& text) = 0;
};

class CSkype {
 public:
  // `smsdConfig` is the setting "SMSDCONFIG"; `injectProgram` a name looked up
  // in PATH or a path.
  CSkype(std::filesystem::path smsdConfig, SmsLinkNotices& notices,
         std::string injectProgram = kDefaultInjectProgram);

  // Finds the injector; without it shows kSkypeNotInstalledMessage and stays not created.
  bool Create();
  // "AUTOSKYPE": creates the link when it does not exist yet. The gateway
  // daemon is a system service that the link neither starts nor stops.
  void AutoStart();
  bool created() const { return !injectPath_.empty(); }

  // Sends `text` to `number`. Returns true when the gateway accepted it; every
  // refusal has been shown (a message box) and nothing was sent.
  bool SendSmsBySkype(const std::string& number, const std::string& text);

  // Reports the outcome of messages sent earlier; the desktop calls it on a timer.
  void PollStatus();
  size_t PendingCount() const { return pending_.size(); }

 private:
  struct PendingSms {
    std::string fileName;
    std::string number;
  };

  std::filesystem::path smsdConfig_;
  SmsLinkNotices& notices_;
  std::string injectProgram_;
  std::string injectPath_;
  std::vector<PendingSms> pending_;
};

// A number the gateway can dial: an optional "+" and then digits only. Anything
// else (a leading "-" above all) could be read by the injector as an option.
bool IsDialableNumber(const std::string& number);

}  // namespace norvane
