#pragma once
// Folders and files that only their owner may read, created so from the start
// (never created wider and tightened later, which leaves a window open). What
// exists already is left as it is: a user who widened it did so on purpose.
//
// Thread contract: safe on any thread.
#include <filesystem>

namespace norvane {

// Creates `folder` and every missing folder above it with mode 0700, whatever
// the umask. True when `folder` is a folder afterwards.
bool CreatePrivateFolders(const std::filesystem::path& folder);

// Creates `file` empty with mode 0600 unless it exists. True when it exists afterwards.
bool CreatePrivateFile(const std::filesystem::path& file);

}  // namespace norvane
