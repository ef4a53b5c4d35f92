#include "cli/terminal_transfer_notices.h"

#include <algorithm>

namespace norvane::cli {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

void TerminalTransferNotices::Progress(int percent, const std::string& statusText) {
  const int clamped = std::clamp(percent, 0, 100);
  const int filled = clamped * kBarWidth / 100;
  std::string status = statusText;
  status.erase(std::remove(status.begin(), status.end(), '\r'), status.end());
  out_ << "\r[" << std::string(static_cast<size_t>(filled), '#') << std::string(static_cast<size_t>(kBarWidth - filled), ' ')
       << "] " << status << std::flush;
  barShown_ = true;
}

void TerminalTransferNotices::Status(const std::string& text) {
  EndBar();
  out_ << text << "\n" << std::flush;
}

void TerminalTransferNotices::Message(const std::string& text) {
  EndBar();
  out_ << text << "\n" << std::flush;
}

void TerminalTransferNotices::EndBar() {
  if (barShown_) out_ << "\n";
  barShown_ = false;
}

}  // namespace norvane::cli
