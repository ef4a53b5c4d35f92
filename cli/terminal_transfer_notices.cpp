#include "cli/terminal_transfer_notices.h"

namespace norvane::cli {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

void TerminalTransferNotices::Progress(const transfer::TransferProgress& progress, const std::string&) {
  // The status text says what is being done and was given as its own line;
  // the bar line carries the measured facts.
  const int percent = progress.Percent();
  const int filled = percent * kBarWidth / 100;
  std::string line = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(kBarWidth - filled), ' ') + "] " +
                     std::to_string(percent) + "% " + transfer::DescribeTransferProgress(progress);
  // A shorter line than the last must not leave the end of that one behind.
  const size_t shown = line.size();
  if (shown < lastLineSize_) line.append(lastLineSize_ - shown, ' ');
  lastLineSize_ = shown;
  out_ << line << std::flush;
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
  lastLineSize_ = 0;
}

}  // namespace norvane::cli
