// norvane-cli epo download|check: the EPO files of the "KV-310 EPO Upload
// Tool" on the command line: fetch them from the update server (settings
// FTPHOST, FTPPORT, FTPUSER, FTPPASSWORD) and check them. Ctrl-C cancels a
// download (exit 130) and keeps the files of the last one.
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "cli/cancel_on_interrupt.h"
#include "cli/cli_command.h"
#include "cli/store_cli_support.h"
#include "cli/terminal_transfer_notices.h"
#include "device/transfer/epo_upload_model.h"
#include "settings/settings.h"

namespace norvane::cli {
namespace {

constexpr const char* kEpoUsage =
    "usage:\n"
    "  norvane-cli epo download [--folder DIR]   fetch MTK14.EPO and MTK7d.EPO and check them\n"
    "  norvane-cli epo check FILE               check an EPO file\n"
    "The download folder is $XDG_DATA_HOME/Norvane/Download unless --folder is given.\n";

// Shared ending of download and check; `units` is the count StartUpload returned, and 0 means
// failure. A download error is printed whatever the count, but does not decide the exit code: with
// a non-zero count the file is still reported and the result is 0.
int Report(const transfer::EpoUploadModel& model, uint32_t units, std::ostream& out, std::ostream& err) {
  if (!model.downloadError().empty()) {
    err << model.downloadError() << "\n(check the settings FTPHOST, FTPPORT, FTPUSER and FTPPASSWORD)\n";
  }
  if (units == 0) return 1;
  out << model.checkedFile().string() << ": " << units << " units of 180 bytes\n";
  return 0;
}

int RunEpoDownload(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunReportingErrors("epo download", err, [&] {
    const ParsedOptions options = ParseOptions(args, {"--folder"}, {});
    if (!options.positional.empty()) throw std::invalid_argument("epo download takes no file");
    const std::string* folder = options.Value("--folder");
    // Declared before the model that is handed it, so it is destroyed after the model.
    TerminalTransferNotices notices(err);
    transfer::EpoUploadModel model(LoadSettings(), notices,
                                   folder ? std::filesystem::path(*folder) : transfer::EpoDownloadFolder());
    model.setSource(transfer::EpoSource::kServer);
    // The cancel flag has to reach the model, and the interrupt hook has to be in place, before
    // StartUpload, because that call does the whole download and returns only at its end.
    transfer::TransferCancel cancel;
    model.SetCancel(&cancel);
    // This needs a name although nothing reads it: an unnamed temporary would be destroyed at the
    // end of the statement, before the download begins.
    const CancelOnInterrupt interruptCancels(cancel);
    const uint32_t units = model.StartUpload();
    // An interrupt counts as a cancellation only when no units came back. If Ctrl-C arrives too
    // late to stop the work, the count is non-zero and Report gives the normal result.
    if (cancel.requested() && units == 0) return kCancelledExitCode;
    return Report(model, units, out, err);
  });
}

int RunEpoCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunReportingErrors("epo check", err, [&] {
    const ParsedOptions options = ParseOptions(args, {}, {});
    if (options.positional.size() != 1) throw std::invalid_argument("give the EPO file to check");
    TerminalTransferNotices notices(err);
    // Default settings are enough, since the source set below is a local file and not the update
    // server.
    transfer::EpoUploadModel model(Settings{}, notices);
    model.setSource(transfer::EpoSource::kFile);
    model.setFilePath(options.positional.front());
    // StartUpload is evaluated as an argument, so it has finished before Report's body asks the
    // same model for its error and checked file.
    return Report(model, model.StartUpload(), out, err);
  });
}

int RunEpo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // No arguments is a usage error (stderr, 2); asking for help is not (stdout, 0).
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    (args.empty() ? err : out) << kEpoUsage;
    return args.empty() ? 2 : 0;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "download") return RunEpoDownload(rest, out, err);
  if (args[0] == "check") return RunEpoCheck(rest, out, err);
  err << "norvane-cli epo: unknown subcommand '" << args[0] << "' (see norvane-cli epo --help)\n";
  // 2 marks a wrong command line, as opposed to the 1 that Report returns for a failed download or
  // check.
  return 2;
}

}  // namespace

extern const CliCommand kEpoCommand;
const CliCommand kEpoCommand = {"epo", "download EPO files from the update server and check them", RunEpo};

}  // namespace norvane::cli
