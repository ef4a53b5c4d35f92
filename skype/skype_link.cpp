#include "skype/skype_link.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "skype/child_process.h"
#include "skype/smsd_config.h"

namespace norvane {
namespace {

constexpr std::string_view kWrittenMarker = "Written message with ID ";

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto normal = [](const std::filesystem::path& p) {
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  };
  return normal(a) == normal(b);
}

// The outbox file name the injector reports ("Written message with ID /dir/OUTC..."), or empty.
std::string WrittenFileName(const std::string& output) {
  const size_t at = output.find(kWrittenMarker);
  if (at == std::string::npos) return {};
  const size_t start = at + kWrittenMarker.size();
  const size_t end = output.find_first_of("\r\n", start);
  return std::filesystem::path(output.substr(start, end - start)).filename().string();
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

bool CSkype::Create() {
  injectPath_ = FindExecutable(injectProgram_);
  if (injectPath_.empty()) notices_.ShowSmsMessageBox(kSkypeNotInstalledMessage);
  return created();
}

void CSkype::AutoStart() {
  if (!created()) Create();
}

bool CSkype::SendSmsBySkype(const std::string& number, const std::string& text) {
  if (!created()) {
    notices_.ShowSmsMessageBox(kSkypeNotInstalledMessage);
    return false;
  }
  // The gateway is "not logged on" until it is configured with an outbox, and
  // "without privilege" when we may not read its configuration or write its outbox.
  if (!std::filesystem::exists(smsdConfig_)) {
    notices_.ShowSmsMessageBox(kSkypeNotLogonMessage);
    return false;
  }
  if (::access(smsdConfig_.c_str(), R_OK) != 0) {
    notices_.ShowSmsMessageBox(kSkypeNoPrivilegeMessage);
    return false;
  }
  const std::optional<SmsdFolders> folders = ReadSmsdFolders(smsdConfig_);
  if (!folders) {
    notices_.ShowSmsMessageBox(kSkypeNotLogonMessage);
    return false;
  }
  if (::access(folders->outbox.c_str(), W_OK) != 0) {
    notices_.ShowSmsMessageBox(kSkypeNoPrivilegeMessage);
    return false;
  }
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
  const std::string fileName = WrittenFileName(run.output);
  if (!fileName.empty()) pending_.push_back({fileName, number});
  notices_.ShowSmsStatus("Sending...");
  return true;
}

void CSkype::PollStatus() {
  const std::optional<SmsdFolders> folders = ReadSmsdFolders(smsdConfig_);
  if (!folders) return;
  // Outcomes are told apart only when failures go to a folder of their own;
  // otherwise a message that left the outbox is reported as "Done".
  const bool errorsApart = !SameFolder(folders->error, folders->outbox) && !SameFolder(folders->error, folders->sent);
  const bool sentKept = !SameFolder(folders->sent, folders->outbox);
  const char* leftOutbox = errorsApart ? "Sent" : "Done";
  std::erase_if(pending_, [&](const PendingSms& sms) {
    std::error_code ec;
    if (errorsApart && std::filesystem::exists(folders->error / sms.fileName, ec)) {
      notices_.ShowSmsStatus("Failed");
      notices_.ShowSmsMessageBox("SMS to " + sms.number + " failed, please check the SMS gateway and the number.");
      return true;
    }
    if (sentKept && std::filesystem::exists(folders->sent / sms.fileName, ec)) {
      notices_.ShowSmsStatus(leftOutbox);
      return true;
    }
    if (std::filesystem::exists(folders->outbox / sms.fileName, ec)) return false;
    // Gone without a copy: the gateway deletes sent messages when no sent folder is set.
    notices_.ShowSmsStatus(leftOutbox);
    return true;
  });
}

}  // namespace norvane
