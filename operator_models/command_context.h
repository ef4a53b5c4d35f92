#pragma once
// The settings that command texts read, and the ways a finished command leaves.
#include <optional>
#include <string>

#include "settings/settings.h"

namespace norvane::commands {

// TELPERFIX, TELNUMBER and REPORTFORMAT, copied out of the settings when a command is made.
struct CentreSettings {
  std::string telPrefix;
  std::string telNumber;
  int reportFormat = 0;  // 0 TEXT, 1 NMEA

  static CentreSettings FromSettings(const Settings& settings) {
    return {settings.telPrefix, settings.telNumber, static_cast<int>(settings.reportFormat)};
  }
};

// One SMS to send: the tracker's number and the "?" command text.
struct SmsCommand {
  std::string destination;
  std::string text;
  bool operator==(const SmsCommand&) const = default;
};

// What pressing Send/OK produced: a message to show (the dialog stays open),
// a command to send, or neither (nothing to do).
struct SmsCommandResult {
  std::string message;
  std::optional<SmsCommand> command;
};

// The SMS link as the command dialogs see it (the desktop hands it the SMS gateway).
// Called on the main window's thread.
class SmsSender {
 public:
  virtual ~SmsSender() = default;
  virtual void SendSms(const std::string& number, const std::string& text) = 0;
};

// GPRS command delivery (immediate send or queueing in the tracker record) as
// the command dialogs see it; `mode` is the report mode 0..3, `ttlSeconds`
// how long an unsent command waits (0: the COMMANDTTL setting). Main window's thread.
class GprsCommandSender {
 public:
  virtual ~GprsCommandSender() = default;
  virtual void SendGprsCommand(const std::string& imei, const std::string& text, int mode, int ttlSeconds) = 0;
};

}  // namespace norvane::commands
