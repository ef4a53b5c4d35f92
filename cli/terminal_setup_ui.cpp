#include "cli/terminal_setup_ui.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "cli/store_cli_support.h"
#include "device/config_text.h"
#include "device/sheet_checks.h"

namespace norvane::cli {
namespace {

// Turns terminal echo off while the PIN is typed, when stdin is a terminal.
class HiddenInput {
 public:
  HiddenInput() {
    if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved_) == 0) {
      termios quiet = saved_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      hidden_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
  }
  ~HiddenInput() {
    if (hidden_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  HiddenInput(const HiddenInput&) = delete;
  HiddenInput& operator=(const HiddenInput&) = delete;

 private:
  termios saved_{};
  bool hidden_ = false;
};

}  // namespace

void TerminalSetupUi::StepProgress() {
  if (position_ < high_) ++position_;
  err_ << "progress " << (position_ - low_) << "/" << (high_ - low_) << "\n";
}

std::optional<std::string> TerminalSetupUi::AskSimPin() {
  err_ << "Enter SIM PIN code\nPlease enter the password of SIM PIN code\nSIM PIN code : " << std::flush;
  std::string pin;
  {
    HiddenInput hidden;
    if (!std::getline(std::cin, pin)) return std::nullopt;
  }
  err_ << "\n";
  return pin;
}

bool TerminalSetupUi::EditKv220(device::Kv220Configuration& config) {
  read220_ = config;
  return Edit(config, device::ApplyKv220ConfigText, device::CheckKv220Sheet, device::Kv220ConfigText);
}

bool TerminalSetupUi::EditKv310(device::Kv310Configuration& config) {
  read310_ = config;
  return Edit(config, device::ApplyKv310ConfigText, device::CheckKv310Sheet, device::Kv310ConfigText);
}

template <typename C, typename Apply, typename Check, typename Render>
bool TerminalSetupUi::Edit(C& config, Apply apply, Check check, Render render) {
  shownText_ = render(config);
  if (!configText_) return false;
  C edited = config;
  if (std::optional<std::string> problem = apply(*configText_, edited)) {
    err_ << "configuration file: " << *problem << "\n";
    return false;
  }
  if (std::optional<std::string> problem = check(edited)) {
    err_ << *problem << "\n";
    return false;
  }
  config = std::move(edited);
  return true;
}

CliTrackerDirectory::CliTrackerDirectory(std::ostream& err)
    : pool_(OpenStoreForCli(err)), registry_(std::make_unique<TrackerRegistry>(*pool_)) {
  registry_->Load();
  directory_ = std::make_unique<device::RegistryTrackerDirectory>(*registry_, *pool_);
}

}  // namespace norvane::cli
