// norvane-cli device read|write|diff: the USB setup of a KV-220 or KV-310 from
// the terminal. Reading prints the configuration as an INI-style text; writing
// reads the tracker first (as the setup dialog does), applies the file over
// what was read, runs the setup sheet's checks, writes the tracker and enters
// it in the tracker registry; diff reads the tracker and lists the keys a file
// would change. Progress and the dialogue's messages go to stderr; the SIM PIN
// is asked on the terminal.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "cli/device_command.h"
#include "cli/terminal_setup_ui.h"
#include "device/config_text.h"
#include "device/usb_setup.h"

namespace norvane::cli {
namespace {

using device::SetupResult;
using device::TrackerModel;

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
  CliTrackerDirectory directory(err);
  device::UsbSetup setup(port.opener, ui, directory.directory());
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
