// norvane-cli device read|write|diff: the USB setup of a KV-220 or KV-310 from
// the terminal. Reading prints the configuration as an INI-style text; writing
// reads the tracker first (as the setup dialog does), applies the file over
// what was read, runs the setup sheet's checks, writes the tracker and enters
// it in the tracker registry; diff reads the tracker and lists the keys a file
// would change. Progress and the dialogue's messages go to stderr; the SIM PIN
// is asked on the terminal.
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "cli/device_command.h"
#include "device/config_text.h"
#include "device/registry_tracker_directory.h"
#include "device/sheet_checks.h"
#include "device/usb_setup.h"
#include "store/tracker_registry.h"

namespace norvane::cli {
namespace {

using device::Kv220Configuration;
using device::Kv310Configuration;
using device::SetupResult;
using device::TrackerModel;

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

// The setup dialog on a terminal. Without a configuration text the sheet is
// "cancelled" after the configuration read is kept; with one, the text is
// applied and checked as the sheet's OK would.
class TerminalSetupUi : public device::DeviceSetupUi {
 public:
  TerminalSetupUi(std::ostream& err, std::optional<std::string> configText)
      : err_(err), configText_(std::move(configText)) {}

  void ShowMessage(const std::string& text) override { err_ << text << "\n"; }
  void SetProgressRange(int low, int high) override {
    low_ = low;
    high_ = high;
  }
  void SetProgress(int position) override { position_ = position; }
  void StepProgress() override {
    if (position_ < high_) ++position_;
    err_ << "progress " << (position_ - low_) << "/" << (high_ - low_) << "\n";
  }
  std::optional<std::string> AskSimPin() override {
    err_ << "Enter SIM PIN code\nPlease enter the password of SIM PIN code\nSIM PIN code : " << std::flush;
    std::string pin;
    {
      HiddenInput hidden;
      if (!std::getline(std::cin, pin)) return std::nullopt;
    }
    err_ << "\n";
    return pin;
  }
  bool EditKv220(Kv220Configuration& config) override {
    read220_ = config;
    return Edit(config, device::ApplyKv220ConfigText, device::CheckKv220Sheet, device::Kv220ConfigText);
  }
  bool EditKv310(Kv310Configuration& config) override {
    read310_ = config;
    return Edit(config, device::ApplyKv310ConfigText, device::CheckKv310Sheet, device::Kv310ConfigText);
  }

  // The configuration as the sheet was shown it (read), or empty when reading never got there.
  const std::string& shownText() const { return shownText_; }
  const std::optional<Kv220Configuration>& readKv220() const { return read220_; }
  const std::optional<Kv310Configuration>& readKv310() const { return read310_; }

 private:
  template <typename C, typename Apply, typename Check, typename Render>
  bool Edit(C& config, Apply apply, Check check, Render render) {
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

  std::ostream& err_;
  std::optional<std::string> configText_;
  std::string shownText_;
  std::optional<Kv220Configuration> read220_;
  std::optional<Kv310Configuration> read310_;
  int low_ = 0;
  int high_ = 0;
  int position_ = 0;
};

TrackerModel ParseModel(const ParsedOptions& options) {
  const std::string* model = options.Value("--model");
  if (!model) throw std::invalid_argument("give the tracker model: --model kv310 or --model kv220");
  if (*model == "kv310") return TrackerModel::kKv310;
  if (*model == "kv220") return TrackerModel::kKv220;
  throw std::invalid_argument("unknown model '" + *model + "': use kv310 or kv220");
}

// The model a configuration file says it is for, if it says; throws when its model line is bad.
std::optional<TrackerModel> FileModel(const std::string& text) {
  std::string problem;
  const std::optional<TrackerModel> model = device::ConfigTextModel(text, problem);
  if (!problem.empty()) throw std::invalid_argument("configuration file: " + problem);
  return model;
}

// The setup dialogue with the tracker on `port`: reads it, and writes it when
// `ui` carries a configuration text.
SetupResult RunDialogue(TrackerModel model, const ChosenPort& port, TerminalSetupUi& ui, std::ostream& err) {
  std::unique_ptr<ConnectionPool> pool = OpenStoreForCli(err);
  TrackerRegistry registry(*pool);
  registry.Load();
  device::RegistryTrackerDirectory directory(registry, *pool);
  device::UsbSetup setup(port.opener, ui, directory);
  return setup.Run(model, port.number);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::invalid_argument("cannot read configuration file '" + path + "'");
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs one setup; returns the exit code.
int RunSetup(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool write) {
  const char* command = write ? "device write" : "device read";
  return RunReportingErrors(command, err, [&] {
    const ParsedOptions options = ParseOptions(args, {"--model", "--port", "--device"}, {});
    const TrackerModel model = ParseModel(options);
    const ChosenPort port = ChoosePort(options);
    std::optional<std::string> configText;
    if (write) {
      if (options.positional.size() != 1) throw std::invalid_argument("give the configuration file to write");
      configText = ReadFile(options.positional[0]);
      // Refused before the tracker is touched.
      if (const std::optional<TrackerModel> fileModel = FileModel(*configText); fileModel && *fileModel != model) {
        throw std::invalid_argument("configuration file: " + device::OtherModelRefusal(*fileModel, model));
      }
    } else if (!options.positional.empty()) {
      throw std::invalid_argument("unexpected argument '" + options.positional[0] + "'");
    }

    TerminalSetupUi ui(err, configText);
    const SetupResult result = RunDialogue(model, port, ui, err);
    if (!write) {
      if (ui.shownText().empty()) return 1;  // the dialogue ended with its message
      out << ui.shownText();
      return 0;
    }
    if (result == SetupResult::kSetupOk) return 0;
    if (result == SetupResult::kNotWritten && !ui.shownText().empty()) {
      err << "norvane-cli " << command << ": the configuration was not written to the tracker on "
          << port.description << "; check the cable and try again\n";
    }
    return 1;
  });
}

// Prints one line per key the file would change; 0 when none would, 1 when
// some would, 2 when the comparison could not be made.
int DiffWithTracker(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const ParsedOptions options = ParseOptions(args, {"--port", "--device"}, {});
  if (options.positional.size() != 1) {
    throw std::invalid_argument("give the configuration file: device diff FILE (--port N | --device PATH)");
  }
  const std::string text = ReadFile(options.positional[0]);
  const std::optional<TrackerModel> model = FileModel(text);
  if (!model) {
    throw std::invalid_argument("configuration file: it does not say which tracker it is for; add "
                                "\"model = kv310\" or \"model = kv220\" under [file]");
  }
  const ChosenPort port = ChoosePort(options);
  TerminalSetupUi ui(err, std::nullopt);
  RunDialogue(*model, port, ui, err);
  std::string problem;
  std::vector<device::ConfigDifference> differences;
  if (ui.readKv220()) differences = device::DiffKv220ConfigText(text, *ui.readKv220(), problem);
  else if (ui.readKv310()) differences = device::DiffKv310ConfigText(text, *ui.readKv310(), problem);
  else return 2;  // the dialogue ended with its message
  if (!problem.empty()) throw std::invalid_argument("configuration file: " + problem);
  for (const device::ConfigDifference& d : differences) {
    out << d.key << ": file \"" << d.fileValue << "\", tracker \"" << d.trackerValue << "\"\n";
  }
  return differences.empty() ? 0 : 1;
}

}  // namespace

int RunDeviceDiff(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  int code = 2;  // stays so when the comparison failed with an error
  RunReportingErrors("device diff", err, [&] {
    code = DiffWithTracker(args, out, err);
    return 0;
  });
  return code;
}

int RunDeviceRead(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunSetup(args, out, err, false);
}

int RunDeviceWrite(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunSetup(args, out, err, true);
}

}  // namespace norvane::cli
