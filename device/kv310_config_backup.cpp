#include "device/kv310_config_backup.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "device/config_text.h"
#include "device/usb_setup.h"
#include "platform/private_paths.h"
#include "platform/system_error_text.h"
#include "platform/write_all.h"
#include "platform/xdg_paths.h"

namespace norvane::device {
namespace {

constexpr size_t kFileNamePartMax = 32;
// Backups of one tracker within the same second; past this something is wrong with the folder.
constexpr int kNameAttempts = 100;
constexpr const char* kWhatToDo = "make room on the disk or make the folder writable, then try again";

// The setup dialogue's user interface as the caller has it, except for the
// sheet: its configuration is kept and the sheet "cancelled", so UsbSetup
// writes nothing.
class ReadOnlySetupUi : public DeviceSetupUi {
 public:
  explicit ReadOnlySetupUi(DeviceSetupUi& ui) : ui_(ui) {}

  void ShowMessage(const std::string& text) override { ui_.ShowMessage(text); }
  void SetProgressRange(int low, int high) override { ui_.SetProgressRange(low, high); }
  void SetProgress(int position) override { ui_.SetProgress(position); }
  void StepProgress() override { ui_.StepProgress(); }
  void SetBusy(bool busy) override { ui_.SetBusy(busy); }
  std::optional<std::string> AskSimPin() override { return ui_.AskSimPin(); }
  bool EditKv220(Kv220Configuration& /*config*/) override { return false; }
  bool EditKv310(Kv310Configuration& config) override {
    read_ = config;
    return false;
  }
  bool Pump() override { return ui_.Pump(); }

  const std::optional<Kv310Configuration>& read() const { return read_; }

 private:
  DeviceSetupUi& ui_;
  std::optional<Kv310Configuration> read_;
};

bool IsLetterOrDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

ConfigBackupOutcome Failure(const std::filesystem::path& path, const std::string& reason) {
  return {{}, "cannot write the configuration backup to " + path.string() + ": " + reason + "; " + kWhatToDo};
}

// "name.ini", then "name-2.ini", "name-3.ini", ...
std::string NumberedName(const std::string& fileName, int attempt) {
  if (attempt == 1) return fileName;
  const std::string::size_type dot = fileName.rfind('.');
  const std::string suffix = "-" + std::to_string(attempt);
  if (dot == std::string::npos || dot == 0) return fileName + suffix;
  return fileName.substr(0, dot) + suffix + fileName.substr(dot);
}

// Renames without replacing: 0, or the errno (EEXIST when `to` is taken).
int RenameKeeping(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: a hard link refuses a taken name just as well.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

std::optional<Kv310ConfigRead> ReadKv310ConfigText(serial::LineOpener opener, unsigned comPort, DeviceSetupUi& ui,
                                                   TrackerDirectory& directory, DevicePacing pacing) {
  ReadOnlySetupUi readOnly(ui);
  UsbSetup setup(std::move(opener), readOnly, directory, pacing);
  setup.Run(TrackerModel::kKv310, comPort);
  const std::optional<Kv310Configuration>& read = readOnly.read();
  if (!read || !read->firstMessageRead) return std::nullopt;
  return Kv310ConfigRead{read->identity.imei, Kv310ConfigText(*read)};
}

std::filesystem::path DefaultConfigBackupsFolder() { return DataFolder() / "Backups"; }

std::string FileNamePart(std::string_view value) {
  std::string part;
  for (char c : value) {
    if (IsLetterOrDigit(c) && part.size() < kFileNamePartMax) part += c;
  }
  return part.empty() ? "unknown" : part;
}

std::string Kv310BackupFileName(std::string_view imei, const std::tm& localTime) {
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &localTime);
  return "kv310-" + FileNamePart(imei) + "-" + stamp + ".ini";
}

ConfigBackupOutcome WriteConfigBackup(const std::filesystem::path& folder, const std::string& fileName,
                                      const std::string& text) {
  const std::filesystem::path wanted = folder / fileName;
  if (!CreatePrivateFolders(folder)) {
    const int error = errno;
    // "File exists" alone would not tell the user which file is in the way.
    std::error_code ec;
    for (std::filesystem::path p = folder; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
      if (std::filesystem::exists(p, ec) && !std::filesystem::is_directory(p, ec)) {
        return Failure(wanted, p.string() + " is a file, not a folder");
      }
    }
    return Failure(wanted, "cannot create the folder " + folder.string() + " (" + SystemErrorText(error) + ")");
  }

  // Written aside first, so that a full disk or a crash never leaves half a backup under its name.
  std::string aside = (folder / ("." + fileName + ".XXXXXX")).string();
  const int fd = ::mkostemp(aside.data(), O_CLOEXEC);  // mode 0600 whatever the umask
  if (fd < 0) return Failure(wanted, SystemErrorText(errno));
  const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  const int writeError = errno;
  if (::close(fd) != 0 || !written) {
    const int error = written ? errno : writeError;
    ::unlink(aside.c_str());
    return Failure(wanted, SystemErrorText(error));
  }
  for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
    const std::filesystem::path target = folder / NumberedName(fileName, attempt);
    const int error = RenameKeeping(aside, target);
    if (error == 0) return {target, {}};
    if (error != EEXIST) {
      ::unlink(aside.c_str());
      return Failure(target, SystemErrorText(error));
    }
  }
  ::unlink(aside.c_str());
  return Failure(wanted, "every name up to -" + std::to_string(kNameAttempts) + " is taken");
}

ConfigBackupOutcome SaveKv310ConfigBackup(const Kv310ConfigRead& read, const std::filesystem::path& folder) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return WriteConfigBackup(folder, Kv310BackupFileName(read.imei, local), read.text);
}

}  // namespace norvane::device
