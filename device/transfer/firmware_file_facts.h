#pragma once
// What an operator checks before a firmware file goes to a tracker: its name,
// its size and its SHA-256, to hold against what the maker published.
//
// Thread contract: pure functions, any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace norvane::transfer {

struct FirmwareFileFacts {
  std::string name;    // without folders
  uint64_t size = 0;   // bytes
  std::string sha256;  // 64 lower-case hex digits
};

// The facts of `file`, read whole; nothing, with `error` set, when it cannot be read.
std::optional<FirmwareFileFacts> ReadFirmwareFileFacts(const std::filesystem::path& file, std::string& error);

// "Send kv310.bin (262,144 bytes, SHA-256 9f86...) to the tracker on COM4?"
std::string FirmwareConfirmationText(const FirmwareFileFacts& facts, const std::string& portDescription);

}  // namespace norvane::transfer
