#pragma once
// The folders of the SMS gateway's files backend, read from its
// configuration file (the setting "SMSDCONFIG"): the outbox the injector
// writes into, and the folders the gateway moves a message to once it has
// been sent or has failed.
//
// Thread contract: pure functions.
#include <filesystem>
#include <optional>
#include <string>

namespace norvane {

struct SmsdFolders {
  std::filesystem::path outbox;
  std::filesystem::path sent;   // the outbox itself when sent messages are deleted
  std::filesystem::path error;  // defaults to `sent`
};

// Reads the [smsd] section of the configuration text; nothing when it names
// no files-backend outbox (another backend, or no [smsd] section at all).
std::optional<SmsdFolders> ParseSmsdFolders(const std::string& configText);

// Reads the file; nothing when it cannot be read or names no outbox.
std::optional<SmsdFolders> ReadSmsdFolders(const std::filesystem::path& configFile);

}  // namespace norvane
