#include "skype/skype_link.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "skype/child_process.h"
#include "skype/sms_outcome.h"

namespace norvane {
namespace {

constexpr std::string_view kWrittenMarker = "Written message with ID ";

// What the injector names the queued message by ("Written message with ID /dir/OUTC..." or "... ID 12"), or empty.
std::string WrittenId(const std::string& output) {
  const size_t at = output.find(kWrittenMarker);
  if (at == std::string::npos) return {};
  const size_t start = at + kWrittenMarker.size();
  const size_t end = output.find_first_of("\r\n", start);
  return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The injector's own explanation: its last non-empty line.
std::string LastLine(const std::string& output) {
  size_t end = output.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  const size_t start = output.find_last_of('\n', end);
  return output.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

}  // namespace

bool IsDialableNumber(const std::string& number) {
  const size_t digitsFrom = !number.empty() && number[0] == '+' ? 1 : 0;
  return number.size() > digitsFrom &&
         std::all_of(number.begin() + static_cast<std::ptrdiff_t>(digitsFrom), number.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

CSkype::CSkype(std::filesystem::path smsdConfig, SmsLinkNotices& notices, std::string injectProgram)
    : smsdConfig_(std::move(smsdConfig)), notices_(notices), injectProgram_(std::move(injectProgram)) {}

CSkype::~CSkype() = default;

bool CSkype::Create() {
  injectPath_ = FindExecutable(injectProgram_);
  if (injectPath_.empty()) notices_.ShowSmsMessageBox(kSkypeNotInstalledMessage);
  return created();
}

void CSkype::AutoStart() {
  if (!created()) Create();
}

std::optional<SmsdConfig> CSkype::UsableConfig() {
  // The gateway is "not logged on" until it is configured, and "without
  // privilege" when we may not read its configuration or write its outbox.
  if (!std::filesystem::exists(smsdConfig_)) {
    notices_.ShowSmsMessageBox(kSkypeNotLogonMessage);
    return std::nullopt;
  }
  std::optional<SmsdConfig> config =
      ::access(smsdConfig_.c_str(), R_OK) == 0 ? ReadSmsdConfig(smsdConfig_) : std::nullopt;
  if (!config) {
    notices_.ShowSmsMessageBox(kSkypeNoPrivilegeMessage);
    return std::nullopt;
  }
  // Other backends are the injector's to judge; a files backend without an
  // outbox would queue into whatever folder the daemon happens to start in.
  if (!config->hasSmsdSection || (config->service == SmsdService::kFiles && !config->folders)) {
    notices_.ShowSmsMessageBox(kSkypeNotLogonMessage);
    return std::nullopt;
  }
  if (config->folders && ::access(config->folders->outbox.c_str(), W_OK) != 0) {
    notices_.ShowSmsMessageBox(kSkypeNoPrivilegeMessage);
    return std::nullopt;
  }
  return config;
}

bool CSkype::SendSmsBySkype(const std::string& number, const std::string& text) {
  if (!created()) {
    notices_.ShowSmsMessageBox(kSkypeNotInstalledMessage);
    return false;
  }
  const std::optional<SmsdConfig> config = UsableConfig();
  if (!config) return false;
  if (!IsDialableNumber(number)) {
    notices_.ShowSmsMessageBox(kSmsIncorrectNumberMessage);
    return false;
  }

  // The text goes on stdin: a "?7" command carries the GPRS password, and a
  // command line is readable by every local user.
  const ChildProcessResult run =
      RunChildProcess({injectPath_, "-c", smsdConfig_.string(), "TEXT", number, "-len", std::to_string(text.size())},
                      kInjectTimeoutMs, text);
  if (!run.started) {
    notices_.ShowSmsMessageBox(kSkypeNotInstalledMessage);
    return false;
  }
  if (run.timedOut || run.exitCode != 0) {
    const std::string reason = run.timedOut ? "the SMS gateway did not answer" : LastLine(run.output);
    notices_.ShowSmsMessageBox("SMS to " + number + " was not sent (" + reason +
                               "), please check the SMS gateway setup in " + smsdConfig_.string());
    return false;
  }
  notices_.ShowSmsStatus("Sending...");
  Follow(WrittenId(run.output), number, *config);
  return true;
}

void CSkype::Follow(const std::string& writtenId, const std::string& number, const SmsdConfig& config) {
  if (!outcomes_ || !(outcomesConfig_ == config)) {
    outcomes_ = OpenSmsOutcomeSource(config);
    outcomesConfig_ = config;
  }
  if (writtenId.empty() || !outcomes_) return;  // a backend that keeps no records (null)
  // Looked up at once: records that cannot be read now will not be readable on
  // a later poll either (a driver missing, a wrong file), so say so while the
  // operator still looks at the send.
  if (outcomes_->OutcomeOf(writtenId) == SmsOutcome::kUnreadable) {
    notices_.ShowSmsMessageBox("SMS to " + number + " was queued, but its outcome cannot be read from the SMS gateway (" +
                               outcomes_->LastError() + ")");
    return;
  }
  pending_.push_back({writtenId, number, outcomes_});
}

void CSkype::PollStatus() {
  std::erase_if(pending_, [&](const PendingSms& sms) {
    switch (sms.outcomes->OutcomeOf(sms.writtenId)) {
      case SmsOutcome::kQueued:
      case SmsOutcome::kUnreadable:
        return false;
      case SmsOutcome::kSent:
        notices_.ShowSmsStatus("Sent");
        return true;
      case SmsOutcome::kDone:
        notices_.ShowSmsStatus("Done");
        return true;
      case SmsOutcome::kFailed:
        notices_.ShowSmsStatus("Failed");
        notices_.ShowSmsMessageBox("SMS to " + sms.number + " failed, please check the SMS gateway and the number.");
        return true;
    }
    return false;
  });
}

}  // namespace norvane
