#pragma once
// A copy of a KV-310's configuration kept on disk before its firmware is
// replaced: an update can leave the tracker with its settings lost, and the
// copy is the INI text `norvane-cli device write` (or the setup sheet's
// Compare...) takes back.
//
// The reading is the USB setup's own dialogue (SIM PIN, IMEI, the stored
// messages) with the editing sheet answered by Cancel, so nothing is ever
// written to the tracker and the text is exactly what `device read` prints.
// Each backup is a file of its own, named after the model, the IMEI and the
// local time; it holds the SIM PIN and the GPRS password, so only its owner
// may read it.
//
// Thread contract: ReadKv310ConfigText runs on the caller's (user-interface)
// thread, as UsbSetup::Run does, and calls `ui` only on that thread. The
// other functions touch no shared state and may run on any thread.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "device/device_pacing.h"
#include "device/device_setup_ui.h"
#include "device/tracker_directory.h"
#include "serial/serial_port.h"

namespace norvane::device {

// What was read: the IMEI (for the file name) and the configuration text.
struct Kv310ConfigRead {
  std::string imei;
  std::string text;  // Kv310ConfigText of the configuration as the sheet would show it
};

// Reads the KV-310 on COM port `comPort`. `ui` gets the dialogue's messages,
// progress, busy cursor, SIM PIN prompt and pumping, but never an editing
// sheet. Nothing when the dialogue ended with its message, or when the
// tracker's stored configuration could not be read (a text of defaults is no
// copy of the tracker).
std::optional<Kv310ConfigRead> ReadKv310ConfigText(serial::LineOpener opener, unsigned comPort, DeviceSetupUi& ui,
                                                   TrackerDirectory& directory, DevicePacing pacing = {});

// DataFolder()/"Backups".
std::filesystem::path DefaultConfigBackupsFolder();

// `value` with everything but ASCII letters and digits left out (so no '/',
// '.' or space can reach a path), at most 32 characters; "unknown" when
// nothing is left.
std::string FileNamePart(std::string_view value);

// "kv310-<IMEI>-20261213-153000.ini" for `localTime`.
std::string Kv310BackupFileName(std::string_view imei, const std::tm& localTime);

// Where a backup was written, or why it was not.
struct ConfigBackupOutcome {
  std::filesystem::path path;  // the file written; empty on failure
  std::string error;           // "cannot write the configuration backup to ...: ...; ..." on failure
  bool ok() const { return error.empty(); }
};

// Writes `text` as `folder`/`fileName`, creating `folder` (mode 0700) when
// missing: the file is complete or absent (written aside and renamed), has
// mode 0600, and never replaces an earlier backup (a name already taken gets
// "-2", "-3", ... before ".ini").
ConfigBackupOutcome WriteConfigBackup(const std::filesystem::path& folder, const std::string& fileName,
                                      const std::string& text);

// Writes `read` under Kv310BackupFileName at the local time now.
ConfigBackupOutcome SaveKv310ConfigBackup(const Kv310ConfigRead& read,
                                          const std::filesystem::path& folder = DefaultConfigBackupsFolder());

}  // namespace norvane::device
