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
// Whether a message can be sent at all is the injector's verdict: it
// accepts every backend the gateway was built with (files, SQL through
// ODBC, libdbi or the native clients, null), so its exit code and last line
// decide, and a refusal is shown with that line. The link itself checks only
// what it can tell better: the configuration is there and readable, a files
// backend names an outbox we may write, and the number is dialable.
//
// Status events: "Sending..." once the injector queued the message; later
// PollStatus() asks the backend's own records what became of it
// (sms_outcome.h: the folders of the files backend, the outbox and sentitems
// tables of an SQL backend) and shows "Sent", "Failed" (and a message box),
// or "Done" when the gateway keeps nothing that tells the two apart. Reading
// the gateway's records needs no daemon of ours and sees exactly what the
// gateway decided; the exit code alone could only tell that the message was
// queued. A message whose records cannot be read right after it was queued
// is not followed, and a message box says so; one that cannot be read later
// is looked for again on the next poll (the database may be back).
//
// Thread contract: main window's thread only; notices are given on the calling thread.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "skype/smsd_config.h"

namespace norvane {

inline constexpr const char* kSkypeNotInstalledMessage = "Skype is not installed, please install Skype first.";
inline constexpr const char* kSkypeNoPrivilegeMessage = "No privilege , please check Skype setup.";
inline constexpr const char* kSkypeNotLogonMessage = "Skype is not logon";
inline constexpr const char* kSmsIncorrectNumberMessage = "Incorrect phone number";
inline constexpr const char* kDefaultInjectProgram = "gammu-smsd-inject";
// The injector only writes a file or a row; it is killed if it hangs longer than this.
inline constexpr int kInjectTimeoutMs = 15000;

// What the link shows: the status field of the SMS bar, and message boxes.
class SmsLinkNotices {
 public:
  virtual ~SmsLinkNotices() = default;
  virtual void ShowSmsStatus(const std::string& text) = 0;
  virtual void ShowSmsMessageBox(const std::string& text) = 0;
};

class SmsOutcomeSource;

class CSkype {
 public:
  // `smsdConfig` is the setting "SMSDCONFIG"; `injectProgram` a name looked up
  // in PATH or a path.
  CSkype(std::filesystem::path smsdConfig, SmsLinkNotices& notices,
         std::string injectProgram = kDefaultInjectProgram);
  ~CSkype();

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
    std::string writtenId;  // as the injector printed it
    std::string number;
    // The records of the backend it went to, even when the configuration changes meanwhile.
    std::shared_ptr<SmsOutcomeSource> outcomes;
  };

  // Checks the configuration; shows the refusal and returns nothing when the link cannot use it.
  std::optional<SmsdConfig> UsableConfig();
  // Keeps the queued message to be polled when its backend's records can be read.
  void Follow(const std::string& writtenId, const std::string& number, const SmsdConfig& config);

  std::filesystem::path smsdConfig_;
  SmsLinkNotices& notices_;
  std::string injectProgram_;
  std::string injectPath_;
  std::vector<PendingSms> pending_;
  SmsdConfig outcomesConfig_;  // what `outcomes_` was opened for
  std::shared_ptr<SmsOutcomeSource> outcomes_;
};

// A number the gateway can dial: an optional "+" and then digits only. Anything
// else (a leading "-" above all) could be read by the injector as an option.
bool IsDialableNumber(const std::string& number);

}  // namespace norvane
